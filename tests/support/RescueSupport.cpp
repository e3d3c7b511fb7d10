/*
 * Converts between short texts and rescue maps by using an area's status value itself as the
 * character before its size, and sets the shared state an extraction starts from.
 */
#include "support/RescueSupport.h"

#include "platform/FileDialogs.h"
#include "tools/Extract.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace tessevo::test {

RescueMap MapOf(const QString& shortText)
{
    std::vector<MapArea> areas;
    std::int64_t at = 0;
    for (const QString& word : shortText.split(u' ', Qt::SkipEmptyParts)) {
        // A size that is not a number becomes 0, as toLongLong gives on failure.
        const std::int64_t size = word.mid(1).toLongLong();
        areas.push_back({at, size, AreaStatus(word[0].toLatin1())});
        at += size;
    }
    // The map needs its total size when built, so the areas are gathered first: "+10 -5 ?85" puts
    // them at 0, 10 and 15 and ends with at = 100.
    RescueMap map(at);
    for (const MapArea& area : areas)
        map.Set(area.pos, area.size, area.status);
    return map;
}

QString ShortTextOf(const RescueMap& map)
{
    QStringList words;
    for (const MapArea& area : map.Areas())
        words << QChar(char(area.status)) + QString::number(area.size);
    return words.join(u' ');
}

std::optional<MapContent> ReadMap(const QString& name)
{
    MapContent content;
    MapReadError error;
    // The details in error are dropped; the caller learns only that reading failed.
    if (!ReadMapFile(name, content, error))
        return std::nullopt;
    return content;
}

void StoreExtraction(const QString& source, const QString& destination, std::int64_t start, std::int64_t end)
{
    // Both dialogs must exist before this call, as they are dereferenced here.
    OpenDialog1->FileName = source;
    SaveDialog1->FileName = destination;
    StartByte = start;
    EndByte = end;
}

}  // namespace tessevo::test
