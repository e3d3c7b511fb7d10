#pragma once
// What the tests of rescues share about maps: a map from a short text and back, and a map file read.

#include "core/RescueMap.h"
#include "core/RescueMapFile.h"

#include <QString>

#include <optional>

namespace tessevo::test {

// A map written as its areas from 0: "+10 -5 ?85" is 10 rescued bytes, 5 bad, 85 not tried.
RescueMap MapOf(const QString& shortText);

// The short text of a map, as MapOf reads it.
QString ShortTextOf(const RescueMap& map);

// The map file at name, or none when it cannot be read as a map.
std::optional<MapContent> ReadMap(const QString& name);

}  // namespace tessevo::test
