#include "platform/MapCells.h"

#include "core/Numbers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tessevo {

namespace {

constexpr std::int64_t kSector = 512;

// Every status worse than this one.
StatusSet WorseThan(AreaStatus status)
{
    const int badness = Badness(status);
    StatusSet worse;
    switch (badness) {
    case 0: worse = {AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped, AreaStatus::BadSector}; break;
    case 1: worse = {AreaStatus::NotTrimmed, AreaStatus::NotScraped, AreaStatus::BadSector}; break;
    case 2: worse = {AreaStatus::NotScraped, AreaStatus::BadSector}; break;
    case 3: worse = {AreaStatus::BadSector}; break;
    default: break;
    }
    return worse;
}

AreaStatus Worse(AreaStatus a, AreaStatus b) { return Badness(b) > Badness(a) ? b : a; }

// A status in a cell's line: the legend's word in small letters.
QString StatusWord(AreaStatus status) { return StatusCaption(status).toLower(); }

}  // namespace

// ---- The cells ----

MapGrid::MapGrid(std::int64_t from, std::int64_t to, int cellCount)
{
    from = std::max<std::int64_t>(from, 0);
    if (to <= from || cellCount <= 0)
        return;
    from_ = from;
    to_ = to;
    const std::int64_t range = to - from;
    cellBytes_ = range / cellCount + (range % cellCount != 0 ? 1 : 0);
    if (cellBytes_ > kSector / 2)
        cellBytes_ = (cellBytes_ / kSector + (cellBytes_ % kSector != 0 ? 1 : 0)) * kSector;
    cells_ = int(range / cellBytes_ + (range % cellBytes_ != 0 ? 1 : 0));
}

std::int64_t MapGrid::CellEnd(int i) const
{
    // The last cell's start plus a cell may pass what 64 bits hold: the range's end bounds it first.
    const std::int64_t start = CellStart(i);
    return to_ - start <= cellBytes_ ? to_ : start + cellBytes_;
}

int MapGrid::CellOf(std::int64_t pos) const
{
    if (cells_ == 0 || pos < from_ || pos >= to_)
        return -1;
    return int((pos - from_) / cellBytes_);
}

// ---- Statuses ----

int Badness(AreaStatus status)
{
    switch (status) {
    case AreaStatus::Rescued: return 0;
    case AreaStatus::NotTried: return 1;
    case AreaStatus::NotTrimmed: return 2;
    case AreaStatus::NotScraped: return 3;
    case AreaStatus::BadSector: return 4;
    }
    return 0;
}

AreaStatus WorstStatusIn(const RescueMap& map, std::int64_t from, std::int64_t to)
{
    from = std::max<std::int64_t>(from, 0);
    if (from >= map.Extent())
        return AreaStatus::NotTried;
    const MapArea first = map.AreaAt(from);
    AreaStatus worst = first.status;
    if (to > map.Extent()) {
        worst = Worse(worst, AreaStatus::NotTried);
        to = map.Extent();
    }
    // Each look goes on from the last area found and asks only for a worse status, so a cell's areas are
    // passed over once at most, and a bad sector ends the look at once.
    std::int64_t at = first.End();
    while (at < to && worst != AreaStatus::BadSector) {
        const std::optional<MapArea> worse = map.Find(WorseThan(worst), at, to);
        if (!worse)
            break;
        worst = worse->status;
        at = worse->End();
    }
    return worst;
}

std::vector<AreaStatus> WorstStatuses(const RescueMap& map, const MapGrid& grid)
{
    std::vector<AreaStatus> statuses;
    statuses.reserve(std::size_t(grid.Cells()));
    for (int i = 0; i < grid.Cells(); ++i)
        statuses.push_back(WorstStatusIn(map, grid.CellStart(i), grid.CellEnd(i)));
    return statuses;
}

std::int64_t BytesOfStatus(const RescueMap& map, AreaStatus status, std::int64_t from, std::int64_t to)
{
    from = std::max<std::int64_t>(from, 0);
    if (to <= from)
        return 0;
    std::int64_t bytes = 0;
    if (to > map.Extent()) {
        if (status == AreaStatus::NotTried)
            bytes += to - std::max(from, map.Extent());
        to = map.Extent();
    }
    if (from >= to)
        return bytes;
    // A small range (a cell) is walked; a large one (a whole extraction) is the map's kept total less what
    // lies outside it (usually an area or two: the positions before the extraction's start).
    const StatusSet only{status};
    if (to - from <= map.Extent() / 2)
        return bytes + map.Total(only, from, to);
    return bytes + map.Total(status) - map.Total(only, 0, from) - map.Total(only, to, map.Extent());
}

// ---- Words ----

QString StatusCaption(AreaStatus status)
{
    switch (status) {
    case AreaStatus::Rescued: return QStringLiteral("Sauvés");
    case AreaStatus::BadSector: return QStringLiteral("Illisibles");
    case AreaStatus::NotTried: return QStringLiteral("Pas essayés");
    case AreaStatus::NotTrimmed: return QStringLiteral("Non rognés");
    case AreaStatus::NotScraped: return QStringLiteral("Non grattés");
    }
    return {};
}

QString SizeText(std::int64_t bytes)
{
    if (bytes < 1024)
        return DecimalText64(bytes) + (bytes == 1 || bytes == -1 ? QStringLiteral(" octet") : QStringLiteral(" octets"));
    static const char* const units[] = {"Kio", "Mio", "Gio", "Tio", "Pio", "Eio"};
    double value = double(bytes);
    int unit = -1;
    // The next unit as soon as one decimal would show 1024,0 of this one.
    while (unit < 5 && std::round(value * 10.0) >= 1024.0 * 10.0) {
        value /= 1024.0;
        ++unit;
    }
    const std::int64_t tenths = std::int64_t(std::round(value * 10.0));
    return DecimalText64(tenths / 10) + QLatin1Char(',') + QChar(u'0' + int(tenths % 10)) + QLatin1Char(' ') +
           QLatin1String(units[unit]);
}

QString ShareText(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return QStringLiteral("0 %");
    if (part >= whole)
        return QStringLiteral("100 %");
    const __int128 tenths = (__int128(part) * 2000 + whole) / (__int128(whole) * 2);   // rounded to the nearest
    if (tenths == 0)
        return QStringLiteral("< 0,1 %");
    if (tenths >= 1000)
        return QStringLiteral("> 99,9 %");
    const int t = int(tenths);
    return QString::number(t / 10) + QLatin1Char(',') + QString::number(t % 10) + QStringLiteral(" %");
}

QString HexPosition(std::int64_t pos) { return QStringLiteral("$") + HexText64(pos); }

QString LegendText(AreaStatus status, std::int64_t bytes, std::int64_t rangeBytes)
{
    return QStringLiteral("%1 : %2 (%3)").arg(StatusCaption(status), ShareText(bytes, rangeBytes), SizeText(bytes));
}

QString CellText(const RescueMap& map, const MapGrid& grid, int cell)
{
    if (cell < 0 || cell >= grid.Cells())
        return {};
    const std::int64_t start = grid.CellStart(cell);
    const std::int64_t last = grid.CellEnd(cell) - 1;
    QString text = start == last ? QStringLiteral("Octet %1 (%2)").arg(DecimalText64(start), HexPosition(start))
                                 : QStringLiteral("Octets %1 à %2 (%3 à %4)")
                                       .arg(DecimalText64(start), DecimalText64(last), HexPosition(start),
                                            HexPosition(last));
    // The statuses from the worst, each with its bytes when the cell holds more than one.
    QStringList parts;
    for (int badness = 4; badness >= 0; --badness) {
        for (AreaStatus status : kAllStatuses) {
            if (Badness(status) != badness)
                continue;
            const std::int64_t bytes = BytesOfStatus(map, status, start, last + 1);
            if (bytes > 0)
                parts << StatusWord(status) + QLatin1Char(' ') + SizeText(bytes);
        }
    }
    if (parts.size() == 1)
        parts[0] = StatusWord(WorstStatusIn(map, start, last + 1));
    return text + QStringLiteral(" : ") + parts.join(QStringLiteral(", "));
}

}  // namespace tessevo
