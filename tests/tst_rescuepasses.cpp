// The passes of a rescue (core/RescuePasses.h) over a fake damaged medium whose sectors fail their first
// k reads and then read: the map and the destination checked after every step (and the map written and
// read back), every read checked to touch nothing already rescued, the reads counted and their order
// held; a rescue stopped after any step and started again from its map's text reads nothing twice. And
// the small rules beside them: the skip ahead over a bad zone, what a resumed first pass reads, when the
// map is due on disk.

#include "support/RandomRun.h"
#include "support/RescueSupport.h"

#include "core/RescueMap.h"
#include "core/RescueMapFile.h"
#include "core/RescuePasses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <random>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Gives the byte at i as a function of i alone, so a longer or shorter call agrees wherever both
// have bytes. 7 steps through the 26 letters, and i / 512 shifts the pattern once more a sector:
// byte 0 is 'A', byte 512 is 'X' ((3584 + 1) % 26 = 23). Neighbouring sectors therefore differ,
// and a sector written to the wrong place shows. No byte is ever '0', the filler of the
// destination, so rescued and filler bytes can't be confused.
QByteArray SourceBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('A' + (i * 7 + i / 512) % 26);
    return bytes;
}

// A source whose chosen sectors fail their first reads, and a destination in memory.
class FakeMedium : public RescueMedium {
public:
    FakeMedium(QByteArray source, QByteArray destination, std::int64_t sector)
        : source_(std::move(source)), destination_(std::move(destination)), sector_(sector)
    {
    }
    // Sector i fails its first `count` reads (-1: every read).
    void Fail(std::int64_t sector, int count) { failures_[sector] = count < 0 ? INT_MAX : count; }
    // After this many accepted writes the next one returns ENOSPC; 0 refuses from the first write
    // on.
    void FailWritesAfter(int writes) { writesLeft_ = writes; }
    // Whether the last read that touched the sector failed; nothing when none touched it.
    std::optional<bool> LastReadFailed(std::int64_t sector) const
    {
        // Tells a sector nobody read from one that read well, which the random test needs for
        // areas that were bad from the start.
        const auto last = lastFailed_.find(sector);
        return last == lastFailed_.end() ? std::nullopt : std::optional<bool>(last->second);
    }

    // Serves a read whole or fails it whole: one failing sector spoils the request and no byte is
    // handed over, as with a block read from a damaged disk. The state it changes, the failures
    // left in each sector, outlives a RetryPasses object, so a resumed rescue meets the medium as
    // the stopped one left it.
    MediumRead Read(std::int64_t pos, char* buffer, std::int64_t size) override
    {
        // Recorded before the outcome is known, so failed reads count too, with the size asked for
        // and not the size got. The status is a filler: MapArea is used here for its position,
        // size and End().
        reads_.push_back({pos, size, AreaStatus::NotTried});
        // A read fails when a sector it touches still fails; each such sector was tried once more.
        bool failed = false;
        // pos / sector_ rounds down, so a read off the grid touches the sector it starts in. With
        // 512-byte sectors, a read of 400 bytes at 700 ends at 1100 and touches sectors 1 and 2.
        // There is no break at the first failure, because the other failing sectors of the same
        // read must use up a try as well.
        for (std::int64_t s = pos / sector_; s * sector_ < pos + size; ++s) {
            auto failing = failures_.find(s);
            if (failing != failures_.end() && failing->second > 0) {
                failed = true;
                // INT_MAX stands for a sector that never reads and must not wear off; a finite
                // count goes down by one a read. With "10:2", two reads that touch sector 10 fail
                // and the third succeeds.
                if (failing->second != INT_MAX)
                    --failing->second;
            }
        }
        // The result of the whole read goes to each sector in it, so a good sector beside a bad
        // one also counts as failed until it is read without its neighbour.
        for (std::int64_t s = pos / sector_; s * sector_ < pos + size; ++s)
            lastFailed_[s] = failed;
        if (failed)
            return {0, EIO};
        // Past the source's end a read is short or empty but carries no error: with 1024 bytes of
        // source, a read at 1024 gives {0, 0}. The passes have to take the missing bytes as not
        // rescued from the count alone.
        const std::int64_t got = std::clamp<std::int64_t>(source_.size() - pos, 0, size);
        std::memcpy(buffer, source_.constData() + pos, std::size_t(got));
        return {got, 0};
    }
    // Offsets count from the start of the destination, which holds the source from the range's
    // start on: source position minus start.
    int Write(std::int64_t offset, const char* buffer, std::int64_t size) override
    {
        // The refusal comes before the destination is touched, so a refused write leaves the
        // filler in place. The starting value -1 passes both tests and means no limit.
        if (writesLeft_ == 0)
            return ENOSPC;
        if (writesLeft_ > 0)
            --writesLeft_;
        // A write past the end grows the destination with the filler '0', so a gap before the
        // write still looks unrescued to CheckStep.
        if (destination_.size() < offset + size)
            destination_.resize(offset + size, '0');
        std::memcpy(destination_.data() + offset, buffer, std::size_t(size));
        return 0;
    }
    int Flush() override { return 0; }

    const QByteArray& Source() const { return source_; }
    const QByteArray& Destination() const { return destination_; }
    const std::vector<MapArea>& Reads() const { return reads_; }

private:
    QByteArray source_, destination_;
    std::int64_t sector_;
    // Failures still to come, by sector number. A sector that has no entry, or whose count has
    // come down to 0, reads.
    std::map<std::int64_t, int> failures_;
    std::map<std::int64_t, bool> lastFailed_;
    std::vector<MapArea> reads_;
    int writesLeft_ = -1;
};

// One case of the table: a range, its map, the failing sectors.
struct Case {
    // Where the range starts in the source. The map's text counts from 0 all the same, so areas
    // before this position lie outside the range and must stay as they are.
    std::int64_t start = 0;
    // Areas laid end to end from position 0, each a status sign and a size in bytes, with the
    // signs of a ddrescue map: ? not tried, * not trimmed, / not scraped, - bad sector, + rescued.
    QString map;
    QString failing;   // "sector:count ...", -1: never reads
    int retries = 1;
    std::int64_t sector = 512;
    // The largest read in a not tried area. 262144 bytes at this size take four reads.
    std::int64_t run = 65536;
    std::int64_t sourceSize = 0;   // 0: as long as the map
};

// Builds the medium that fits a map: the destination must already agree with the map, or CheckStep
// would fail before the passes did anything wrong. The caller runs the passes with the same map,
// whose extent is the end of the range.
std::unique_ptr<FakeMedium> MediumFor(const Case& c, const RescueMap& map)
{
    const std::int64_t end = map.Extent();
    // The destination as a first pass left it: the rescued bytes, "0" elsewhere.
    const QByteArray source = SourceBytes(c.sourceSize > 0 ? c.sourceSize : end);
    QByteArray destination(end - c.start, '0');
    // The bytes come from SourceBytes(end), not from the source above, which can be shorter than
    // the range. A short mid() would make replace() shrink the destination and move what follows.
    for (const MapArea& area : map.AreasIn(StatusSet{AreaStatus::Rescued}, c.start, end))
        destination.replace(area.pos - c.start, area.size, SourceBytes(end).mid(area.pos, area.size));
    auto medium = std::make_unique<FakeMedium>(source, destination, c.sector);
    for (const QString& failing : c.failing.split(u' ', Qt::SkipEmptyParts))
        medium->Fail(failing.section(u':', 0, 0).toLongLong(), failing.section(u':', 1).toInt());
    return medium;
}

// The end of the range isn't in the Case: callers pass the map's extent, which they take before
// the passes run.
RetrySettings SettingsFor(const Case& c, std::int64_t end)
{
    RetrySettings settings;
    settings.start = c.start;
    settings.end = end;
    settings.sectorSize = c.sector;
    settings.retryPasses = c.retries;
    settings.runSize = c.run;
    return settings;
}

// What holds after every step: the destination has the source's bytes where the map says rescued and
// its filler elsewhere; the map's text reads back as the map and its position; the counters are the
// map's; the last read touched nothing rescued before it, inside the range.
bool CheckStep(const RescueMap& before, const RescueMap& map, const RetryPasses& passes, const FakeMedium& medium,
               const Case& c, std::int64_t end, std::size_t readsBefore, std::int64_t rescuedAtStart, QString& why)
{
    // Source positions become destination offsets by taking off c.start, here and below.
    for (const MapArea& area : map.AreasIn(StatusSet{AreaStatus::Rescued}, c.start, end)) {
        if (medium.Destination().mid(area.pos - c.start, area.size) != medium.Source().mid(area.pos, area.size)) {
            why = QStringLiteral("rescued %1 +%2 does not hold the source's bytes").arg(area.pos).arg(area.size);
            return false;
        }
    }
    // Catches a write the map doesn't own up to: source bytes are letters, so one stray byte
    // breaks the run of '0'. Bad, not trimmed, not scraped and not tried areas are all held to
    // this.
    for (const MapArea& area : map.AreasIn(kNotRescued, c.start, end)) {
        if (medium.Destination().mid(area.pos - c.start, area.size) != QByteArray(area.size, '0')) {
            why = QStringLiteral("unrescued %1 +%2 lost its filler").arg(area.pos).arg(area.size);
            return false;
        }
    }
    // The position goes into the text with the areas, because a resumed rescue needs both: the
    // areas alone don't tell which retry pass was under way.
    const MapContent content{map, passes.Position()};
    MapContent back;
    MapReadError error;
    if (!ParseMapText(MapText(content, {"src", "dst", "dst.map", c.start, end, {}}), back, error) ||
        !(back.map == map) || !(back.position == content.position)) {
        why = QStringLiteral("the map does not read back: %1").arg(error.Text());
        return false;
    }
    // The two counters start from different places. RescuedBytes() counts what these passes added,
    // so the bytes rescued beforehand come off the map's total; StillBadBytes() counts all that is
    // not rescued in the range. For "+4096 *4096 +4096" ending as "+5120 -512 +6656" that is 11776
    // - 8192 = 3584 and 512.
    if (passes.RescuedBytes() != map.Total(StatusSet{AreaStatus::Rescued}, c.start, end) - rescuedAtStart ||
        passes.StillBadBytes() != map.Total(kNotRescued, c.start, end)) {
        why = QStringLiteral("counters %1 and %2").arg(passes.RescuedBytes()).arg(passes.StillBadBytes());
        return false;
    }
    // Checked against the map as it was before the step. The current map already marks a
    // successful read as rescued, so each good read would look like a repeated one.
    for (std::size_t i = readsBefore; i < medium.Reads().size(); ++i) {
        const MapArea& read = medium.Reads()[i];
        if (read.pos < c.start || read.End() > end || before.Total(StatusSet{AreaStatus::Rescued}, read.pos, read.End()) > 0) {
            why = QStringLiteral("read %1 +%2 touches what was rescued or lies outside the range").arg(read.pos).arg(read.size);
            return false;
        }
    }
    return true;
}

QString ReadOrder(const std::vector<MapArea>& reads)
{
    QStringList positions;
    for (const MapArea& read : reads)
        positions << QString::number(read.pos);
    return positions.join(u' ');
}

}  // namespace

// Runs the passes against FakeMedium from a shared table, at random, and in both directions with
// the real ddrescue, then tests the small rules beside them. QTest calls the private slots as
// tests and takes a slot's rows from the one named with _data; addCases() is no slot, so two tests
// can share its rows without it running by itself.
class tst_RescuePasses : public QObject {
    Q_OBJECT

    void addCases()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("retries");
        // The short text of the whole map once the passes are done, areas outside the range
        // included.
        QTest::addColumn<QString>("after");
        // The reads the medium saw, failed ones included.
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("order");   // the read positions, where the row holds them
        QTest::addColumn<int>("sourceSize");  // 0: as long as the map
        // The block is sectors 8 to 15. Trimming reads forward until 5120 (sector 10) fails, then
        // backwards from 7680 down to 5632, which leaves nothing between to scrape. Three reads,
        // five reads and one retry make 9.
        QTest::newRow("one bad sector in a block that failed whole")
            << 0 << "+4096 *4096 +4096" << "10:-1" << 1 << "+5120 -512 +6656" << 9
            << "4096 4608 5120 7680 7168 6656 6144 5632 5120" << 0;
        // Trimming uses up the first failure and the single retry the second, so the sector stays
        // bad, though a further read would have got it.
        QTest::newRow("a sector that reads at its third try, one retry")
            << 0 << "+4096 *4096 +4096" << "10:2" << 1 << "+5120 -512 +6656" << 9 << "" << 0;
        // The same medium with one pass more: the tenth read is the sector's third and succeeds,
        // and the whole map becomes one rescued area.
        QTest::newRow("a sector that reads at its third try, two retries")
            << 0 << "+4096 *4096 +4096" << "10:2" << 2 << "+12288" << 10 << "" << 0;
        QTest::newRow("no retry pass") << 0 << "+4096 *4096 +4096" << "10:-1" << 0 << "+5120 -512 +6656" << 8 << "" << 0;
        // The block is sectors 2 to 9. Trimming stops at sector 2 in front and at sector 6 from
        // the back; scraping then reads 3, 4 and 5 forward, and 4 fails its one time. The retry
        // goes backwards over 6, 4 and 2 and gets 4. That is 5 + 3 + 3 = 11 reads.
        QTest::newRow("trimmed from both edges, scraped between, retried backwards")
            << 0 << "+1024 *4096 +1024" << "2:-1 4:1 6:-1" << 1 << "+1024 -512 +1536 -512 +2560" << 11
            << "1024 4608 4096 3584 3072 1536 2048 2560 3072 2048 1024" << 0;
        // An area of one sector is both edges at once: trimming must read it once, not from either
        // side. The fourth read is the second area's retry partner at 0.
        QTest::newRow("one-sector areas at both ends of the range")
            << 0 << "*512 +2048 *512" << "0:-1 5:-1" << 1 << "-512 +2048 -512" << 4 << "0 2560 2560 0" << 0;
        // Sector 1 was bad on arrival, so trimming leaves it alone, although both neighbours now
        // join it in one bad area. The retry reads the three one at a time, backwards, and gets
        // 1024 and 512.
        QTest::newRow("one-sector areas touching a bad one")
            << 0 << "*512 -512 *512 +512" << "0:-1 2:1" << 1 << "-512 +1536" << 5 << "0 1024 1024 512 0" << 0;
        // The area runs from 512 to 1512, so its last read, at 1024, is 488 bytes long and not a
        // full sector. The first 100 bytes are not tried but lie before the start and stay so.
        QTest::newRow("a range and areas off the sector grid")
            << 100 << "?100 +412 *1000 +500" << "1:-1" << 1 << "?100 +412 -512 +988" << 3 << "512 1024 512" << 0;
        // Four runs of 65536, the second of which fails. Its 128 sectors are then read singly, 9
        // from the front up to sector 144 and 119 from the back, and sector 144 is retried once: 4
        // + 128 + 1 = 133.
        QTest::newRow("a not tried area read in runs, a failed run trimmed")
            << 0 << "+4096 ?262144 +4096" << "144:-1" << 1 << "+73728 -512 +196096" << 133 << "" << 0;
        // A bad area larger than a sector isn't trimmed or scraped again. The retry still reads it
        // sector by sector, so three of the four sectors are won back.
        QTest::newRow("whole bad blocks of an older map: only retried")
            << 0 << "+1024 -2048 +1024" << "3:-1" << 1 << "+1536 -512 +2048" << 4 << "2560 2048 1536 1024" << 0;
        // The first retry pass goes backwards, the second forwards.
        QTest::newRow("retry passes alternate their direction")
            << 0 << "+512 -1536 +512" << "1:-1 2:-1 3:-1" << 2 << "+512 -1536 +512" << 6 << "1536 1024 512 512 1024 1536" << 0;
        // An empty order isn't compared, so here the count of 0 is what proves that nothing was
        // read.
        QTest::newRow("everything rescued already") << 0 << "+2048" << "" << 1 << "+2048" << 0 << "" << 0;
        // The range ends at 1536 but the source at 1024. The read at 1024 comes back empty without
        // an error, and must still end as a bad sector that was retried once.
        QTest::newRow("a source shorter than the range")
            << 0 << "+512 *1024" << "" << 1 << "+1024 -512" << 3 << "512 1024 1024" << 1024;
    }

private slots:
    // ---- The passes, step by step ----
    void passes_data() { addCases(); }
    void passes()
    {
        QFETCH(int, start);
        QFETCH(QString, map);
        QFETCH(QString, failing);
        QFETCH(int, retries);
        QFETCH(QString, after);
        QFETCH(int, reads);
        QFETCH(QString, order);
        QFETCH(int, sourceSize);
        Case c{start, map, failing, retries};
        c.sourceSize = sourceSize;
        // The passes work on this map in place; the test looks at it after each step and takes a
        // copy where it needs the state before.
        RescueMap areas = MapOf(map);
        const std::int64_t end = areas.Extent();
        std::unique_ptr<FakeMedium> medium = MediumFor(c, areas);
        const std::int64_t rescuedAtStart = areas.Total(StatusSet{AreaStatus::Rescued}, start, end);
        RetryPasses passes(areas, *medium, SettingsFor(c, end));
        passes.Start();
        for (int step = 0;; ++step) {
            // A step that makes no progress would otherwise hang the test.
            QVERIFY2(step < 100000, "the passes never end");
            const RescueMap before = areas;
            const std::size_t readsBefore = medium->Reads().size();
            const RetryPasses::Step done = passes.DoStep();
            QVERIFY(done != RetryPasses::Step::WriteFailed);
            // A step that goes on makes exactly one read. The progress, the stop and the save
            // between two steps all rely on a step being that small.
            if (done == RetryPasses::Step::Going)
                QCOMPARE(medium->Reads().size(), readsBefore + 1);   // one read a step
            QString why;
            // Done is tested after this check, so the last step is held to the same rules as the
            // others.
            QVERIFY2(CheckStep(before, areas, passes, *medium, c, end, readsBefore, rescuedAtStart, why),
                     qPrintable(QStringLiteral("step %1: %2").arg(step).arg(why)));
            if (done == RetryPasses::Step::Done)
                break;
        }
        passes.End();
        QCOMPARE(ShortTextOf(areas), after);
        QCOMPARE(int(medium->Reads().size()), reads);
        if (!order.isEmpty())
            QCOMPARE(ReadOrder(medium->Reads()), order);
        QCOMPARE(passes.Position().phase, MapPhase::Finished);
        QCOMPARE(passes.StillBadBytes(), areas.Total(kNotRescued, start, end));
    }

    // Stopped after any step, its map written and read back, and started again from that text: the
    // same map at the end, and not one read more than a rescue that was never stopped.
    void stoppedAndResumed_data() { addCases(); }
    // Uses the same rows, but compares the end of the rescue and not the way there: the order
    // column isn't fetched.
    void stoppedAndResumed()
    {
        QFETCH(int, start);
        QFETCH(QString, map);
        QFETCH(QString, failing);
        QFETCH(int, retries);
        QFETCH(QString, after);
        QFETCH(int, reads);
        QFETCH(int, sourceSize);
        Case c{start, map, failing, retries};
        c.sourceSize = sourceSize;
        // Tries each stopping point, from 0, before the first read, to `reads`, after the last
        // one.
        for (int stopAfter = 0; stopAfter <= reads; ++stopAfter) {
            RescueMap areas = MapOf(map);
            const std::int64_t end = areas.Extent();
            std::unique_ptr<FakeMedium> medium = MediumFor(c, areas);
            QByteArray text;
            {
                // The first passes live in a block of their own and are dropped without End(),
                // like an interrupted run. Two things reach the second part: the text, and the
                // medium with its worn-off failures and its list of reads.
                RetryPasses passes(areas, *medium, SettingsFor(c, end));
                passes.Start();
                for (int step = 0; step < stopAfter && passes.DoStep() == RetryPasses::Step::Going; ++step) {
                }
                text = MapText({areas, passes.Position()}, {"src", "dst", "dst.map", start, end, {}});
            }
            MapContent resumed;
            MapReadError error;
            QVERIFY2(ParseMapText(text, resumed, error), qPrintable(error.Text()));
            // Works on the map parsed from the text, not on `areas`, so anything the text loses
            // would show in the result.
            RetryPasses passes(resumed.map, *medium, SettingsFor(c, end));
            passes.Start(resumed.position);
            int steps = 0;
            while (passes.DoStep() == RetryPasses::Step::Going)
                QVERIFY(++steps < 100000);
            const QByteArray what = "stopped after " + QByteArray::number(stopAfter);
            // The medium's list covers both halves, so its length must equal the row's count: a
            // read repeated after the stop would make it one too many.
            QVERIFY2(ShortTextOf(resumed.map) == after, what.constData());
            QVERIFY2(int(medium->Reads().size()) == reads, what + ": " + QByteArray::number(medium->Reads().size()));
        }
    }

    // Random maps (areas on the sector grid, a range off it), random sectors failing their first reads,
    // checked at every step as above; at the end nothing is left to trim or scrape, every sector still
    // marked bad failed at its last read, no sector was read more than once in a run, once alone and
    // once a retry pass; and the rescue stopped at a random step and resumed from its map's text ends
    // the same with the same reads.
    void randomPasses()
    {
        // Without the variable the seed is fixed and a plain run repeats itself. The seed is
        // printed, so a failure found with another one can be run again.
        const std::uint64_t seed = test::SettingFromEnvironment("TESSEVO_RANDOM_SEED", 0x5eed0002);
        const int runs = int(test::SettingFromEnvironment("TESSEVO_RANDOM_STEPS", 400));
        qInfo("seed 0x%llx", static_cast<unsigned long long>(seed));
        std::mt19937_64 random(seed);
        // A number from 0 to n - 1, or 0 without a draw when n is not positive. It takes the
        // remainder itself because the standard library's distributions may differ between
        // implementations, while the generator's sequence is fixed by the standard.
        auto pick = [&random](std::int64_t n) { return n <= 0 ? 0 : std::int64_t(random() % std::uint64_t(n)); };
        for (int run = 0; run < runs; ++run) {
            Case c;
            c.sector = std::int64_t(16) << (2 * pick(3));   // 16, 64, 256
            // A run of 1, 4 or 16 sectors; at 1 a run is as small as a scraping read.
            c.run = c.sector << (2 * pick(3));
            c.retries = int(pick(4));
            const std::int64_t sectors = 2 + pick(40);
            // Cuts the last sector short by up to a sector less one byte: 3 sectors of 16 less 5
            // end at 43, and the last one holds 11 bytes. At least one byte of it remains.
            const std::int64_t end = sectors * c.sector - pick(c.sector);
            // Below `end` in any case, so the range is never empty; it can start in the middle of
            // a sector or of an area.
            c.start = pick(std::min<std::int64_t>(end, 2 * c.sector));
            QStringList shortText;
            for (std::int64_t at = 0; at < end;) {
                // Areas of 1 to 6 sectors start on the grid; the last is cut at `end`, so the
                // sizes add up to exactly the extent.
                const std::int64_t size = std::min(end - at, c.sector * (1 + pick(6)));
                shortText << QChar(char(kAllStatuses[pick(5)])) + QString::number(size);
                at += size;
            }
            c.map = shortText.join(u' ');
            QStringList failing;
            for (std::int64_t s = 0; s < sectors; ++s) {
                // About a third of the sectors fail, a quarter of those for good and the others
                // one to three times.
                if (pick(3) == 0)
                    failing << QStringLiteral("%1:%2").arg(s).arg(pick(4) == 0 ? -1 : 1 + pick(3));
            }
            c.failing = failing.join(u' ');
            const QByteArray what = QStringLiteral("run %1: start %2 map %3 failing %4 sector %5 run %6 retries %7")
                                        .arg(run).arg(c.start).arg(c.map, c.failing).arg(c.sector).arg(c.run).arg(c.retries)
                                        .toUtf8();

            RescueMap areas = MapOf(c.map);
            // Kept for two uses: to prove the part before the range unchanged, and to start the
            // second rescue from the same map.
            const RescueMap initial = areas;
            std::unique_ptr<FakeMedium> medium = MediumFor(c, areas);
            const std::int64_t rescuedAtStart = areas.Total(StatusSet{AreaStatus::Rescued}, c.start, end);
            RetryPasses passes(areas, *medium, SettingsFor(c, end));
            passes.Start();
            int steps = 0;
            for (;; ++steps) {
                QVERIFY2(steps < 100000, what.constData());
                const RescueMap before = areas;
                const std::size_t readsBefore = medium->Reads().size();
                const RetryPasses::Step done = passes.DoStep();
                QString why;
                QVERIFY2(CheckStep(before, areas, passes, *medium, c, end, readsBefore, rescuedAtStart, why),
                         (what + ", step " + QByteArray::number(steps) + ": " + why.toUtf8()).constData());
                if (done == RetryPasses::Step::Done)
                    break;
            }
            // Outside the range nothing changed.
            for (const MapArea& area : initial.Areas()) {
                // The map ends where the range does, so what lies outside is what comes before the
                // start. An area that straddles the start is checked up to the start.
                const std::int64_t from = area.pos, to = std::min(area.End(), c.start);
                if (from < to)
                    QVERIFY2(areas.Total(StatusSet{area.status}, from, to) == to - from, what.constData());
            }
            // Once the passes are done, a byte in the range is either rescued or bad.
            QVERIFY2(!areas.Find(StatusSet{AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped}, c.start, end),
                     what.constData());
            // value_or(true) lets through sectors that nobody read: with 0 retry passes, an area
            // that was bad from the start is never touched.
            for (const MapArea& bad : areas.AreasIn(StatusSet{AreaStatus::BadSector}, c.start, end)) {
                for (std::int64_t s = bad.pos / c.sector; s * c.sector < bad.End(); ++s)
                    QVERIFY2(medium->LastReadFailed(s).value_or(true), (what + ", sector " + QByteArray::number(s)).constData());
            }
            std::map<std::int64_t, int> readsOf;
            for (const MapArea& read : medium->Reads()) {
                for (std::int64_t s = read.pos / c.sector; s * c.sector < read.End(); ++s)
                    ++readsOf[s];
            }
            // With 3 retry passes the bound is 2 + 3 = 5: one read in a run, one alone in trimming
            // or scraping, three retries. It holds because the areas lie on the sector grid, so
            // two of them don't share a sector.
            for (const auto& [sector, count] : readsOf)
                QVERIFY2(count <= 2 + c.retries, (what + ", sector " + QByteArray::number(sector) + " read " +
                                                  QByteArray::number(count) + " times").constData());

            // Stopped at a random step, resumed from the map's text.
            const int stopAfter = int(pick(steps + 1));
            RescueMap again = initial;
            // A new medium with all its failures restored: those of the first are used up, and the
            // two rescues could not be compared.
            std::unique_ptr<FakeMedium> second = MediumFor(c, again);
            QByteArray text;
            {
                RetryPasses first(again, *second, SettingsFor(c, end));
                first.Start();
                for (int step = 0; step < stopAfter && first.DoStep() == RetryPasses::Step::Going; ++step) {
                }
                text = MapText({again, first.Position()}, {"src", "dst", "dst.map", c.start, end, {}});
            }
            MapContent resumed;
            MapReadError error;
            QVERIFY(ParseMapText(text, resumed, error));
            RetryPasses rest(resumed.map, *second, SettingsFor(c, end));
            rest.Start(resumed.position);
            while (rest.DoStep() == RetryPasses::Step::Going) {
            }
            const QByteArray stopped = what + ", stopped after " + QByteArray::number(stopAfter);
            // Map, number of reads and destination must all match the rescue that was never
            // stopped.
            QVERIFY2(resumed.map == areas, stopped.constData());
            QVERIFY2(second->Reads().size() == medium->Reads().size(), stopped.constData());
            QVERIFY2(second->Destination() == medium->Destination(), stopped.constData());
        }
    }

    // A rescue GNU ddrescue began and left with blocks not trimmed (-N -n: copying only) is finished
    // here from ddrescue's own map and output: what ddrescue could not read is trimmed, scraped and
    // retried, and the sectors that stay bad are exactly the damaged ones; ddrescuelog takes the map
    // we leave. ddrescue's test mode serves the damage on its side, the fake medium the same on ours.
    void finishesWhatDdrescueBegan()
    {
        if (QStandardPaths::findExecutable("ddrescue").isEmpty() || QStandardPaths::findExecutable("ddrescuelog").isEmpty())
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::int64_t size = 1 << 20, start = 0x1000, end = 0xF1000;
        const QByteArray bytes = SourceBytes(size);
        auto write = [&dir](const QString& name, const QByteArray& data) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        };
        QVERIFY(write("disk.img", bytes));
        // Two damaged places: one sector, and ten sectors.
        const std::vector<MapArea> damage{{0x40000, 0x200, AreaStatus::BadSector}, {0x60200, 0x1400, AreaStatus::BadSector}};
        // ddrescue takes what this map marks + as readable and the rest as failing. The lines
        // follow on from each other without a gap and end at 0x100000, the size of the image.
        QVERIFY(write("damage.map", "0 + 1\n0 0x40000 +\n0x40000 0x200 -\n0x40200 0x20000 +\n"
                                    "0x60200 0x1400 -\n0x61600 0x9EA00 +\n"));
        QProcess ddrescue;
        // Input position 0x1000 and output position 0 put the source's byte 0x1000 at the start of
        // the output, the same layout FakeMedium and the passes use. -s takes a size, not an end:
        // 0xF1000 - 0x1000.
        ddrescue.start("ddrescue", {"-q", "-N", "-n", "-H", dir.filePath("damage.map"), "-i", "0x1000", "-s", "0xF0000",
                                    "-o", "0", dir.filePath("disk.img"), dir.filePath("out.img"), dir.filePath("out.img.map")});
        QVERIFY(ddrescue.waitForFinished(60000));
        QCOMPARE(ddrescue.exitCode(), 0);

        MapContent content;
        MapReadError error;
        QVERIFY2(ReadMapFile(dir.filePath("out.img.map"), content, error), qPrintable(error.Text()));
        QCOMPARE(FitOfMap(content.map, start, end, size), MapFit::Fits);
        // If ddrescue had left nothing to trim, the rest of the test would pass without proving
        // anything.
        QVERIFY(content.map.Total(StatusSet{AreaStatus::NotTrimmed}, start, end) > 0);
        QFile output(dir.filePath("out.img"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        FakeMedium medium(bytes, output.readAll(), 512);
        // Gives the fake medium the same damage by sector number: 512, and 769 to 778. It never
        // wears off, so the retries can't win these sectors.
        for (const MapArea& bad : damage) {
            for (std::int64_t s = bad.pos / 512; s * 512 < bad.End(); ++s)
                medium.Fail(s, -1);
        }
        RetrySettings settings;
        settings.start = start;
        settings.end = end;
        RetryPasses passes(content.map, medium, settings);
        passes.Start(content.position);
        while (passes.DoStep() == RetryPasses::Step::Going) {
        }
        passes.End();
        QCOMPARE(content.map.AreasIn(kNotRescued, start, end), damage);
        // The destination: the source's bytes but where it is damaged.
        QByteArray expected = bytes.mid(start, end - start);
        QByteArray got = medium.Destination();
        // From the last area to the first, because a removal moves what follows it and the offsets
        // of the earlier areas stay right. The damaged bytes go from both sides, since the output
        // has no source bytes there.
        for (auto it = damage.rbegin(); it != damage.rend(); ++it) {
            expected.remove(it->pos - start, it->size);
            got.remove(it->pos - start, it->size);
        }
        QVERIFY(got == expected);

        // The passes changed content.map in place, but the position is their own and has to be
        // copied before the text is made.
        content.position = passes.Position();
        QVERIFY(SaveMapFile(dir.filePath("out.img.map"),
                            MapText(content, {dir.filePath("disk.img"), dir.filePath("out.img"), dir.filePath("out.img.map"),
                                              start, end, {}}),
                            [] { return 0; })
                    .Saved());
        QProcess shown;
        shown.start("ddrescuelog", {"--show-status", dir.filePath("out.img.map")});
        QVERIFY(shown.waitForFinished(10000));
        QCOMPARE(shown.exitCode(), 0);
        const QString figures = QString::fromLocal8Bit(shown.readAllStandardOutput());
        // 512 + 5120 = 5632 bytes in two areas, as ddrescuelog counts them from the map saved
        // above.
        QVERIFY2(figures.contains(QRegularExpression("bad-sector: +5632 B, +in +2 area")), qPrintable(figures));
    }

    // The other way: a retry stopped here in the middle of its trimming is finished by ddrescue, run as
    // the map's line says: it reads only what our map does not mark rescued (a sector it shares with an
    // area aside) and leaves exactly the damaged sectors bad.
    void ddrescueFinishesWhatWeBegan()
    {
        if (QStandardPaths::findExecutable("ddrescue").isEmpty() || QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::int64_t size = 1 << 20, start = 0x1000, end = 0xF1000;
        const QByteArray bytes = SourceBytes(size);
        auto write = [&dir](const QString& name, const QByteArray& data) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        };
        QVERIFY(write("disk.img", bytes));
        const std::vector<MapArea> damage{{0x40000, 0x200, AreaStatus::BadSector}, {0x60200, 0x1400, AreaStatus::BadSector}};
        QVERIFY(write("damage.map", "0 + 1\n0 0x40000 +\n0x40000 0x200 -\n0x40200 0x20000 +\n"
                                    "0x60200 0x1400 -\n0x61600 0x9EA00 +\n"));
        // What a first pass in blocks of 32 KiB from the range's start left: the blocks that hold damage
        // failed whole, the last 64 KiB not tried yet.
        RescueMap map(end);
        map.Set(start, end - start, AreaStatus::Rescued);
        for (const MapArea& bad : damage) {
            // Finds the block by its distance from the range's start, not from 0: for 0x40000 the
            // division gives 7, so the block is 0x39000 to 0x41000. The second damage begins in
            // the block at 0x59000 and runs past 0x61000, so the loop marks two blocks for it.
            for (std::int64_t block = start + (bad.pos - start) / 32768 * 32768; block < bad.End(); block += 32768)
                map.Set(block, 32768, AreaStatus::NotTrimmed);
        }
        map.Set(end - 65536, 65536, AreaStatus::NotTried);
        QByteArray destination(end - start, '0');
        for (const MapArea& area : map.AreasIn(StatusSet{AreaStatus::Rescued}, start, end))
            destination.replace(area.pos - start, area.size, bytes.mid(area.pos, area.size));
        FakeMedium medium(bytes, destination, 512);
        for (const MapArea& bad : damage) {
            for (std::int64_t s = bad.pos / 512; s * 512 < bad.End(); ++s)
                medium.Fail(s, -1);
        }
        RetrySettings settings;
        settings.start = start;
        settings.end = end;
        RetryPasses passes(map, medium, settings);
        passes.Start();
        // The first failed block has 56 sectors before its damage, so at 512 bytes a read these 40
        // steps end while its front edge is still being trimmed. The phase check below holds the
        // test to that.
        for (int step = 0; step < 40; ++step)
            QCOMPARE(passes.DoStep(), RetryPasses::Step::Going);
        QCOMPARE(passes.Position().phase, MapPhase::Trimming);
        // The state ddrescue takes over. Its reads are judged by this copy, since the map file
        // changes while it runs.
        const RescueMap ours = map;
        QVERIFY(write("out.img", medium.Destination()));
        const QString mapName = dir.filePath("out.img.map");
        const QByteArray text = MapText({map, passes.Position()}, {dir.filePath("disk.img"), dir.filePath("out.img"), mapName,
                                                                    start, end, {}});
        QVERIFY(SaveMapFile(mapName, text, [] { return 0; }).Saved());

        // The command is taken from the comment line that MapText writes, so the test runs the
        // very words a user would copy.
        const QRegularExpressionMatch advice =
            QRegularExpression("# To go on with GNU ddrescue: (.*)\n").match(QString::fromUtf8(text));
        QVERIFY(advice.hasMatch());
        QProcess ddrescue;
        // Run through a shell because the advice is a command line, not a list of arguments. The
        // options added behind it serve the damage, keep ddrescue quiet and log its reads.
        ddrescue.start("bash", {"-c", advice.captured(1) + " -q -H " + dir.filePath("damage.map") + " --log-reads=" +
                                          dir.filePath("reads.log")});
        QVERIFY(ddrescue.waitForFinished(60000));
        QCOMPARE(ddrescue.exitCode(), 0);

        QFile log(dir.filePath("reads.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        int reads = 0;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            bool okPos = false, okSize = false;
            // Base 0 accepts both 0x numbers and decimal ones. value() gives an empty word where a
            // line has too few, so blank lines fail the conversion and are skipped with the
            // comments.
            const std::int64_t pos = words.value(0).toLongLong(&okPos, 0), count = words.value(1).toLongLong(&okSize, 0);
            if (line.startsWith('#') || !okPos || !okSize)
                continue;
            ++reads;
            const QByteArray where = QByteArray::number(pos) + " +" + QByteArray::number(count);
            QVERIFY2(pos >= start && pos + count <= end, where.constData());
            // A read must have something left to rescue in it, and rescued bytes are allowed in
            // its first and last 512 bytes alone, where it may share a sector with a neighbouring
            // area. A read of 1024 bytes or less has nothing between the two to check.
            QVERIFY2(ours.Total(kNotRescued, pos, pos + count) > 0, where.constData());
            QVERIFY2(ours.Total(StatusSet{AreaStatus::Rescued}, pos + 512, pos + count - 512) == 0, where.constData());
        }
        // Without this a log in an unexpected format would skip each line and pass the checks
        // above unseen.
        QVERIFY(reads > 0);

        MapContent after;
        MapReadError error;
        QVERIFY2(ReadMapFile(mapName, after, error), qPrintable(error.Text()));
        QCOMPARE(after.map.AreasIn(kNotRescued, start, end), damage);
        QFile output(dir.filePath("out.img"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        QByteArray got = output.readAll(), expected = bytes.mid(start, end - start);
        QCOMPARE(got.size(), expected.size());
        // Last area first again, so that the removal leaves the earlier offset valid.
        for (auto it = damage.rbegin(); it != damage.rend(); ++it) {
            expected.remove(it->pos - start, it->size);
            got.remove(it->pos - start, it->size);
        }
        QVERIFY(got == expected);
    }

    // A destination that refuses a write ends the loop; the map never counts those bytes as rescued.
    void refusedWriteEndsTheLoop()
    {
        const Case c{0, "+1024 *4096 +1024", "2:-1 6:-1", 1};
        RescueMap areas = MapOf(c.map);
        std::unique_ptr<FakeMedium> medium = MediumFor(c, areas);
        // Sector 2 fails its read and needs no write, so the two writes allowed go to sectors 9
        // and 8.
        medium->FailWritesAfter(2);
        RetryPasses passes(areas, *medium, SettingsFor(c, areas.Extent()));
        passes.Start();
        RetryPasses::Step step = RetryPasses::Step::Going;
        int steps = 0;
        while ((step = passes.DoStep()) == RetryPasses::Step::Going)
            ++steps;
        // The loop above also ends on Done, so the reason has to be checked; the medium's own
        // error code must come through unchanged.
        QCOMPARE(step, RetryPasses::Step::WriteFailed);
        QCOMPARE(passes.WriteError(), ENOSPC);
        // s2 failed, s9 and s8 were written; the read of s7 came, its write did not.
        QCOMPARE(steps, 3);
        // Sector 7 was read, yet it stays in the not trimmed area of 2560 bytes, sectors 3 to 7,
        // so a resumed rescue would read it again.
        QCOMPARE(ShortTextOf(areas), QStringLiteral("+1024 -512 *2560 +2048"));
        QCOMPARE(passes.RescuedBytes(), 1024);
        QCOMPARE(medium->Destination().mid(3584, 512), QByteArray(512, '0'));
    }

    // The map is due on disk 5 s after the last save, not before.
    void saveDue()
    {
        using namespace std::chrono_literals;
        // Times are handed in rather than waited for. The limit is inclusive, 4999 ms no and 5000
        // ms yes, and Saved() counts anew from the time it is given: 6000 + 5000 = 11000.
        const MapSaveClock::Clock::time_point t0{};
        MapSaveClock clock(t0);
        QVERIFY(!clock.Due(t0));
        QVERIFY(!clock.Due(t0 + 4999ms));
        QVERIFY(clock.Due(t0 + 5000ms));
        clock.Saved(t0 + 6000ms);
        QVERIFY(!clock.Due(t0 + 10999ms));
        QVERIFY(clock.Due(t0 + 11000ms));

        RescueMap areas = MapOf("*1024");
        FakeMedium medium(SourceBytes(1024), QByteArray(1024, '0'), 512);
        RetryPasses passes(areas, medium, RetrySettings{0, 1024});
        passes.Start();
        // Taken after Start(), so the passes' own clock can't have begun later and 5 s on the map
        // must be due. After Saved(now + 5s), now + 9s is 4 s on and not due yet.
        const auto now = MapSaveClock::Clock::now();
        QVERIFY(!passes.SaveDue(now));
        QVERIFY(passes.SaveDue(now + 5s));
        passes.Saved(now + 5s);
        QVERIFY(!passes.SaveDue(now + 9s));
    }

    // ---- Skipping ahead ----
    void skipAhead_data()
    {
        QTest::addColumn<qint64>("range");
        QTest::addColumn<qint64>("block");
        QTest::addColumn<QString>("events");   // F: a block failed, R: a block read
        QTest::addColumn<QString>("skips");    // the skip after each failure
        QTest::addColumn<qint64>("bound");
        // 268435456 / 1000 gives 268435. The fourth skip, 262144, is still below it; the fifth
        // would be 524288 and is cut.
        QTest::newRow("doubling to the bound of 256 MiB")
            << qint64(256) * 1048576 << qint64(32768) << "F F F F F F" << "32768 65536 131072 262144 268435 268435"
            << qint64(268435);
        QTest::newRow("back to the block after a good read")
            << qint64(256) * 1048576 << qint64(32768) << "F F R F" << "32768 65536 32768" << qint64(268435);
        QTest::newRow("a small range: the least bound")
            << qint64(1048576) << qint64(32768) << "F F F" << "32768 65536 65536" << qint64(65536);
        QTest::newRow("a disk: the largest bound")
            << (qint64(1) << 40) << qint64(32768) << "F" << "32768" << qint64(64) * 1048576;
        // The bound never makes a skip shorter than the block that failed, so both skips are
        // 1048576 although the bound is 65536.
        QTest::newRow("a block larger than the bound")
            << qint64(1048576) << qint64(1048576) << "F F" << "1048576 1048576" << qint64(65536);
        QTest::newRow("one-byte blocks") << qint64(1000) << qint64(1) << "F F F R F" << "1 2 4 1" << qint64(65536);
    }
    void skipAhead()
    {
        QFETCH(qint64, range);
        QFETCH(qint64, block);
        QFETCH(QString, events);
        QFETCH(QString, skips);
        QFETCH(qint64, bound);
        // One object sees the whole row of events, because the length of a skip depends on the
        // failures before it.
        SkipAhead skip(range);
        QCOMPARE(skip.Bound(), bound);
        QStringList got;
        for (const QString& event : events.split(u' ')) {
            if (event == "F")
                got << QString::number(skip.AfterFailure(block));
            else
                skip.AfterGoodRead();
        }
        QCOMPARE(got.join(u' '), skips);
    }

    // ---- What a resumed first pass reads ----
    void toRead_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("stretches");
        // The last three areas differ in status but touch, so they come back as one stretch of 5 +
        // 3 + 2 = 10 bytes at 25.
        QTest::newRow("each stretch not rescued, statuses together")
            << "+10 -5 +10 ?5 *3 /2" << 0 << 35 << "10+5 25+10";
        // The bad area from 10 to 15 is cut in front by the start at 12, the not tried one from 25
        // to 30 behind by the end at 27; the * area lies past the end.
        QTest::newRow("cut to the range") << "+10 -5 +10 ?5 *3" << 12 << 27 << "12+3 25+2";
        QTest::newRow("all rescued") << "?5 +30" << 5 << 35 << "";
        QTest::newRow("not tried at both ends, one byte each") << "?1 +8 ?1" << 0 << 10 << "0+1 9+1";
        // The map stops at 15 and the range at 20. Bytes the map says nothing of count as still to
        // read, and so does the whole range when the map is empty.
        QTest::newRow("past the map's end") << "?5 +10" << 5 << 20 << "15+5";
        QTest::newRow("a map of nothing") << "" << 0 << 8 << "0+8";
    }
    void toRead()
    {
        QFETCH(QString, map);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, stretches);
        QStringList got;
        for (const ByteStretch& stretch : StretchesToRead(MapOf(map), start, end))
            got << QStringLiteral("%1+%2").arg(stretch.pos).arg(stretch.size);
        QCOMPARE(got.join(u' '), stretches);
    }
};

// A core application without a display is enough for QProcess and the files used here. The class
// with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_RescuePasses)
#include "tst_rescuepasses.moc"
