#pragma once
// What the tests of rescues share: a map from a short text and back, a map file read, and the names and
// range an extraction takes.

#include "core/RescueMap.h"
#include "core/RescueMapFile.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tessevo::test {

// A map written as its areas from 0: "+10 -5 ?85" is 10 rescued bytes, 5 bad, 85 not tried.
RescueMap MapOf(const QString& shortText);

// The short text of a map, as MapOf reads it.
QString ShortTextOf(const RescueMap& map);

// The map file at name, or none when it cannot be read as a map.
std::optional<MapContent> ReadMap(const QString& name);

// The source, destination and range the Extract window copies, as its dialogs and fields leave them;
// nothing shown, nothing copied.
void StoreExtraction(const QString& source, const QString& destination, std::int64_t start, std::int64_t end);

}  // namespace tessevo::test
