// The rescue map (core/RescueMap.h) and its file (core/RescueMapFile.h): areas set, split and merged,
// held against a plain model of one status per byte; the text read and written, read back at every
// step; maps that are not maps refused with their line; the atomic save over a damaged or full medium
// (FaultySystem), links and folders at the map's name; and the interchange with GNU ddrescue, where its
// programs are installed (Debian package gddrescue).

#include "support/FaultySystem.h"
#include "support/RandomRun.h"
#include "support/RescueSupport.h"
#include "support/TempFolder.h"

#include "core/IoStatus.h"
#include "core/RescueMap.h"
#include "core/RescueMapFile.h"
#include "core/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <random>
#include <unistd.h>
#include <sys/stat.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// What every map keeps: areas from 0 to the extent without a gap, none empty, no two neighbours of one
// status, and totals that are the sums of the areas.
bool Sound(const RescueMap& map, QString& why)
{
    // Holds the end of the area before, where the next one must begin. For "+10 -5" it goes 0, 10,
    // 15, and 15 must then be the extent.
    std::int64_t at = 0;
    // The sums are kept under the status's own character, so the table has room for every value a
    // byte can take. The cast to unsigned char keeps the index from going negative where char is
    // signed.
    std::int64_t totals[256] = {};
    const std::vector<MapArea> areas = map.Areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const MapArea& area = areas[i];
        // A start past the expected position is a gap and one before it is an overlap, so a single
        // comparison finds both. A size of 0 or less is refused here too, as it would let the
        // position stand still or go back.
        if (area.pos != at || area.size <= 0) {
            why = QStringLiteral("area %1 at %2 size %3, expected at %4").arg(i).arg(area.pos).arg(area.size).arg(at);
            return false;
        }
        // Neighbours of one status mean that a merge was missed. The bytes would still read right,
        // but counts of areas and the areas that searches give back would be wrong.
        if (i > 0 && areas[i - 1].status == area.status) {
            why = QStringLiteral("areas %1 and %2 share a status").arg(i - 1).arg(i);
            return false;
        }
        totals[static_cast<unsigned char>(area.status)] += area.size;
        at = area.End();
    }
    // A map without areas passes only if its extent is 0, since the loop then never moves the
    // position.
    if (at != map.Extent()) {
        why = QStringLiteral("areas end at %1, the extent is %2").arg(at).arg(map.Extent());
        return false;
    }
    // The map's own totals are compared with sums made afresh from the areas, so a change that
    // moves the areas but not the totals shows up here. A status with no area must have a total of
    // 0.
    for (AreaStatus status : kAllStatuses) {
        if (map.Total(status) != totals[static_cast<unsigned char>(status)]) {
            why = QStringLiteral("total of %1: %2, the areas hold %3")
                      .arg(QChar(char(status))).arg(map.Total(status)).arg(totals[static_cast<unsigned char>(status)]);
            return false;
        }
    }
    return true;
}

// A macro and not a function, because a failing QVERIFY2 returns from the function it stands in:
// written this way it ends the test itself and reports the test's line. The do/while makes it one
// statement, and the trailing underscore keeps its variable from hiding one of the caller's.
#define VERIFY_SOUND(map)                                                                                     \
    do {                                                                                                      \
        QString why_;                                                                                         \
        QVERIFY2(Sound(map, why_), qPrintable(why_));                                                         \
    } while (false)

// Without a position given, the map gets a default MapPosition, which is enough where a test looks
// only at the areas.
MapContent ContentOf(const QString& shortText, MapPosition position = {})
{
    return {MapOf(shortText), position};
}

// The three names lie in the test's own folder and need not exist for the text to be made. The
// time is fixed so that the clock has no part in the text.
MapHeading HeadingFor(const TempFolder& dir, std::int64_t start, std::int64_t end)
{
    return {dir.Path("source.bin"), dir.Path("out.bin"), dir.Path("out.bin.map"), start, end,
            QDateTime(QDate(2027, 1, 4), QTime(12, 0))};
}

// The hidden temporary files left in a folder.
QStringList LeftOvers(const QString& folder)
{
    // The hidden and system filters are needed for the listing to show names that begin with a dot
    // and entries that are not plain files. The pattern is not tied to the name's end, so a name
    // with more characters behind ".tmp" is found as well.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("\\.tmp"));
}

// Looks along the PATH. Tests that need an outside program skip themselves when it is not there
// and do not fail.
bool Have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// The exit code stays -1 unless the program ran to a normal end, so a program that did not start,
// crashed or ran out of time can't be taken for one that gave 0.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};
// The arguments go to the program one by one with no shell between, so blanks, quotes and newlines
// in a name arrive as they are. Tests that want the shell's reading run bash with -c through this
// same function.
Run RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run run;
    // False after a minute without an end, and also when the program could not be started. The
    // result then still has its -1 and empty outputs.
    if (!process.waitForFinished(60000))
        return run;
    // A crashed program has no meaningful exit code, so the -1 is put in its place.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The figure ddrescuelog --show-status gives for one status ("rescued", "bad-sector", ...) and its
// count of areas; small maps only (it shows larger sizes in kB).
bool StatusFigure(const QByteArray& shown, const QString& label, std::int64_t& bytes, int& areas)
{
    // Takes a line such as "bad-sector: 512 B, in 1 area" with any run of blanks after the colon
    // and the comma; the captures are then 512 and 1. The unit must be a bare B, so a size shown
    // in kB gives no match and the caller's check fails with the whole output as its message.
    const QRegularExpression line(label + QStringLiteral(": +(\\d+) B, +in +(\\d+) area"));
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(shown));
    if (!match.hasMatch())
        return false;
    bytes = match.captured(1).toLongLong();
    areas = match.captured(2).toInt();
    return true;
}

// The standard fixes the sequence mt19937 gives for a seed, so a seed and a size name the same
// bytes on every run and a failure can be repeated. Each byte is the low eight bits of one number.
QByteArray RandomBytes(qsizetype size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// The reads ddrescue logged (--log-reads): each read's position and size.
std::vector<MapArea> LoggedReads(const QString& log)
{
    // A log that can't be opened gives an empty list, not an error; the caller checks that the
    // list is not empty before it trusts the loop over it.
    QFile file(log);
    std::vector<MapArea> reads;
    if (!file.open(QIODevice::ReadOnly))
        return reads;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // Comment lines and lines of fewer than two words are passed over, the empty piece after
        // the last newline among them.
        if (line.startsWith('#') || words.size() < 2)
            continue;
        bool okPos = false, okSize = false;
        // Base 0 lets the prefix choose the base, so 0x200 and 512 are the same number.
        const std::int64_t pos = words[0].toLongLong(&okPos, 0);
        const std::int64_t size = words[1].toLongLong(&okSize, 0);
        // Lines whose first two words are not both numbers are dropped. The status is only there
        // to fill the MapArea; the tests use the position and size alone.
        if (okPos && okSize)
            reads.push_back({pos, size, AreaStatus::NotTried});
    }
    return reads;
}

// Stands in for rename: fails with the error in `g_renameError`.
int g_renameError = 0;
// Has the signature of the system call so that it can stand in the table behind Sys(). A plain
// function pointer carries no state, which is why the error to report comes through a global.
int FailingRename(const char*, const char*)
{
    errno = g_renameError;
    return -1;
}

}  // namespace

// Each test function comes with a _data function of the same name where it has a table of rows; Qt
// Test runs the function once for every row. The one thing the tests share is the temporary
// folder, made new for each run.
class tst_RescueMap : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> dir_;

private slots:
    // Qt Test calls this before each test function and before each row of its data, so no row
    // finds files that another left behind.
    void init() { dir_ = std::make_unique<TempFolder>(); }
    // Called after each row too, also when the row failed or was skipped, so the folder does not
    // outlive its row.
    void cleanup() { dir_.reset(); }

    // ---- Areas set, split and merged ----
    void set_data()
    {
        // Maps are given in a short text: a status character and a length for each area, one
        // behind the other from position 0. "?40 +10 ?50" is a map of 100 bytes with the bytes 40
        // to 49 rescued.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("changes");   // "pos size status" separated by ";"
        QTest::addColumn<QString>("after");
        QTest::newRow("inside one area") << "?100" << "40 10 +" << "?40 +10 ?50";
        QTest::newRow("at the map's start") << "?100" << "0 10 +" << "+10 ?90";
        QTest::newRow("at the map's end") << "?100" << "90 10 +" << "?90 +10";
        QTest::newRow("the whole map") << "?40 -20 ?40" << "0 100 +" << "+100";
        QTest::newRow("one sector at the start") << "*4096" << "0 512 +" << "+512 *3584";
        QTest::newRow("one sector at the end") << "*4096" << "3584 512 -" << "*3584 -512";
        QTest::newRow("one byte") << "?3" << "1 1 +" << "?1 +1 ?1";
        QTest::newRow("touching the area before: merged") << "+10 ?90" << "10 5 +" << "+15 ?85";
        QTest::newRow("touching the area after: merged") << "?90 +10" << "85 5 +" << "?85 +15";
        // The change touches the same status on both sides, so three areas must become one: 10 + 5
        // + 10 = 25.
        QTest::newRow("filling the gap between two of one status") << "+10 -5 +10" << "10 5 +" << "+25";
        // The change covers 5 to 45. It cuts the first area to 5 bytes, swallows the three between
        // and leaves the last 5 bytes of the not tried area.
        QTest::newRow("over several areas") << "+10 -10 /10 *10 ?10" << "5 40 -" << "+5 -40 ?5";
        // Covers 10 to 40, exactly the bounds of the three areas in the middle. No empty remainder
        // may be left at either end, and the result joins the rescued area before it.
        QTest::newRow("over several areas to their ends") << "+10 -10 /10 *10 ?10" << "10 30 +" << "+40 ?10";
        QTest::newRow("the status it has") << "+10 -10" << "0 5 +" << "+10 -10";
        QTest::newRow("cut at the map's end") << "?100" << "95 20 +" << "?95 +5";
        // The 10 bytes from -5 end at 5, so 5 bytes are set. The part before 0 is dropped and the
        // change is not moved up to 0.
        QTest::newRow("cut at position 0") << "?100" << "-5 10 +" << "+5 ?95";
        QTest::newRow("outside the map") << "?100" << "100 5 +;-10 10 +" << "?100";
        QTest::newRow("a size of 0 or less") << "?100" << "10 0 +;10 -5 +" << "?100";
        // 50 plus the largest 64-bit number overflows, so the end must be cut to the extent
        // without first being worked out as a plain sum. A wrapped, negative end would make the
        // change look empty.
        QTest::newRow("a size past 64 bits") << "?100" << "50 9223372036854775807 +" << "?50 +50";
        QTest::newRow("bytes one by one, touching")
            << "?3" << "1 1 +;0 1 -;2 1 -" << "-1 +1 -1";
        // The order of a trimming: sectors that read from both edges, then the bad one that
        // stopped it, and what lies between marked for scraping.
        QTest::newRow("a trimming, sector by sector")
            << "*2048" << "0 512 +;1536 512 +;512 512 -;1024 512 /" << "+512 -512 /512 +512";
        QTest::newRow("a scraping that rescues all") << "+512 /1024 +512" << "512 512 +;1024 512 +" << "+2048";
        // Takes 512 bytes off the end of a rescued run and gives them to the bad area behind it,
        // so a boundary moves and the number of areas stays the same.
        QTest::newRow("one sector back into a run") << "+1536 -512" << "1024 512 -" << "+1024 -1024";
    }
    void set()
    {
        QFETCH(QString, before);
        QFETCH(QString, changes);
        QFETCH(QString, after);
        RescueMap map = MapOf(before);
        VERIFY_SOUND(map);
        // The changes of a row are made one after the other on the same map, with the rules
        // checked after each. A broken state in between is seen even if a later change would cover
        // it.
        for (const QString& change : changes.split(u';')) {
            const QStringList words = change.split(u' ');
            map.Set(words[0].toLongLong(), words[1].toLongLong(), AreaStatus(words[2][0].toLatin1()));
            VERIFY_SOUND(map);
        }
        // The text shows the areas in a readable way when the test fails. The comparison after it
        // uses the map's own operator, so that is tried as well on a map reached by changes
        // against one built directly.
        QCOMPARE(ShortTextOf(map), after);
        QCOMPARE(map, MapOf(after));
    }

    // Random changes held against one status per byte, with every query asked of both.
    void setMatchesAPlainModel()
    {
        // Seed and number of steps can be set from the environment, and the seed is printed, so
        // that a failing run can be repeated or a longer one made.
        const std::uint64_t seed = SettingFromEnvironment("TESSEVO_RANDOM_SEED", 0x5eed0001);
        const int steps = int(SettingFromEnvironment("TESSEVO_RANDOM_STEPS", 3000));
        qInfo("seed 0x%llx", static_cast<unsigned long long>(seed));
        std::mt19937_64 random(seed);
        // Gives a number from 0 to n - 1. For n of 0 or less it gives 0, as a remainder by 0 is
        // undefined.
        auto pick = [&random](std::int64_t n) { return n <= 0 ? 0 : std::int64_t(random() % std::uint64_t(n)); };
        const std::int64_t size = 300;
        std::vector<char> model(size, '?');
        RescueMap map(size);
        for (int step = 0; step < steps; ++step) {
            // Runs from -5 to 304 on a map of 300 bytes, so changes also begin before the map,
            // hang over its end or miss it altogether.
            const std::int64_t pos = pick(size + 10) - 5;
            // One time in three the length is 0 to 3, to get empty changes and tiny areas often;
            // otherwise it is 0 to 79.
            const std::int64_t length = pick(3) == 0 ? pick(4) : pick(80);
            const AreaStatus status = kAllStatuses[pick(5)];
            map.Set(pos, length, status);
            // The model does its own cutting to the map's bounds, which is the behaviour the map
            // is held to. A change wholly outside leaves the loop without a turn.
            for (std::int64_t i = std::max<std::int64_t>(pos, 0); i < std::min(pos + length, size); ++i)
                model[std::size_t(i)] = char(status);
            const QByteArray what = QByteArray("step ") + QByteArray::number(step);
            QString why;
            QVERIFY2(Sound(map, why), qPrintable(what + ": " + why.toUtf8()));
            // Asks for the area at every position, so the lookup is tried on both edges of every
            // area and not only in its middle.
            for (std::int64_t i = 0; i < size; ++i)
                QVERIFY2(char(map.AreaAt(i).status) == model[std::size_t(i)], what.constData());

            // The queries over a random range and set of statuses.
            const std::int64_t from = pick(size + 4) - 2, to = from + pick(size / 2);
            // The two picks may be the same status, so the set has one or two members.
            const AreaStatus one = kAllStatuses[pick(5)];
            const StatusSet two{one, kAllStatuses[pick(5)]};
            auto in = [&](std::int64_t i) { return two.Has(AreaStatus(model[std::size_t(i)])); };
            // The queries get the range as drawn, from before 0 to past the end, while the model
            // is read only in this cut part. The map has to cut the range itself to agree.
            const std::int64_t lo = std::max<std::int64_t>(from, 0), hi = std::min(to, size);
            // The -1 means that no byte of the set was found; the checks further down turn it into
            // an expected empty result.
            std::int64_t firstIn = -1, lastIn = -1, total = 0;
            for (std::int64_t i = lo; i < hi; ++i) {
                if (in(i)) {
                    if (firstIn < 0)
                        firstIn = i;
                    lastIn = i;
                    ++total;
                }
            }
            // Past the map's end nothing is rescued; with nothing found, the range's end.
            std::int64_t firstNotRescued = to;
            // Goes on to the range's end and not to the cut one, because positions past the map
            // count as not rescued. With a fully rescued map of 300 bytes and a range of 290 to
            // 310 the answer is 300.
            for (std::int64_t i = lo; i < to; ++i) {
                if (i >= size || model[std::size_t(i)] != '+') {
                    firstNotRescued = i;
                    break;
                }
            }
            // The total must count only the bytes inside the range, also when an area of the set
            // hangs over one of its ends.
            QCOMPARE(map.Total(two, from, to), total);
            const std::optional<MapArea> forwards = map.Find(two, from, to, Direction::Forwards);
            const std::optional<MapArea> backwards = map.Find(two, from, to, Direction::Backwards);
            // Both directions must find something or both nothing, since it is the same set over
            // the same range. That is why the block below may use the backward result after
            // testing only the forward one.
            QCOMPARE(forwards.has_value(), firstIn >= 0);
            QCOMPARE(backwards.has_value(), lastIn >= 0);
            if (forwards) {
                QCOMPARE(forwards->pos, firstIn);
                // The area found has one status throughout, even where the set holds two that lie
                // side by side: the search gives an area of the map cut to the range, not a run of
                // bytes in the set.
                for (std::int64_t i = forwards->pos; i < forwards->End(); ++i)
                    QVERIFY2(model[std::size_t(i)] == char(forwards->status), what.constData());
                // It must also be as long as it can be: it ends at the cut range's end or where
                // the status changes. The backward search is held to the mirrored rule at its
                // start.
                QVERIFY(forwards->End() == hi || model[std::size_t(forwards->End())] != char(forwards->status));
                QCOMPARE(backwards->End(), lastIn + 1);
                QVERIFY(backwards->pos == lo || model[std::size_t(backwards->pos - 1)] != char(backwards->status));
            }
            std::vector<MapArea> listed = map.AreasIn(two, from, to, Direction::Forwards);
            std::vector<MapArea> reversed = map.AreasIn(two, from, to, Direction::Backwards);
            // The backward list must hold the same areas with the same cuts as the forward one,
            // only in the opposite order.
            std::reverse(reversed.begin(), reversed.end());
            QCOMPARE(listed, reversed);
            std::int64_t listedTotal = 0;
            for (const MapArea& area : listed)
                listedTotal += area.size;
            // With the sum right, no area of the set was left out of the list or given twice.
            QCOMPARE(listedTotal, total);
            // An empty range is left to the fixed rows of the find test; here only ranges with at
            // least one position are asked.
            if (from < to)
                QCOMPARE(map.FirstNotRescued(from, to), firstNotRescued);
        }
    }

    void find_data()
    {
        // Positions in the expected lists are those of the map, not of the range, and the areas at
        // the range's ends are given with their cut sizes.
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("forwards");    // the areas not rescued, "pos size status" each
        QTest::addColumn<QString>("backwards");
        QTest::addColumn<int>("firstNotRescued");
        QTest::newRow("whole map") << "+10 -5 +10 ?5 *3" << 0 << 33 << "10 5 -;25 5 ?;30 3 *" << "30 3 *;25 5 ?;10 5 -" << 10;
        // The bad area is 10 to 15 and the range begins at 12, which leaves "12 3 -". The not
        // tried area is 25 to 30 and the range ends at 27, which leaves "25 2 ?".
        QTest::newRow("cut at both ends") << "+10 -5 +10 ?5 *3" << 12 << 27 << "12 3 -;25 2 ?" << "25 2 ?;12 3 -" << 12;
        // The range is rescued from end to end, so there is nothing to list, and the first
        // position not rescued is the range's end, 25.
        QTest::newRow("inside a rescued area") << "+10 -5 +10 ?5 *3" << 15 << 25 << "" << "" << 25;
        QTest::newRow("range past the map's end") << "+10 -5" << 5 << 40 << "10 5 -" << "10 5 -" << 10;
        // The two queries differ past the map's end: no area is listed there, as there is none,
        // yet the first position not rescued is 15, where the map stops.
        QTest::newRow("rescued to the map's end, range beyond") << "?5 +10" << 5 << 40 << "" << "" << 15;
        QTest::newRow("an empty range") << "?10" << 4 << 4 << "" << "" << 4;
        QTest::newRow("one byte at the end") << "+9 -1" << 0 << 10 << "9 1 -" << "9 1 -" << 9;
    }
    void find()
    {
        QFETCH(QString, map);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, forwards);
        QFETCH(QString, backwards);
        QFETCH(int, firstNotRescued);
        const RescueMap areas = MapOf(map);
        // Puts a list of areas in the notation of the data rows. An empty list gives an empty
        // text, which is what the rows without a hit expect.
        auto text = [](const std::vector<MapArea>& list) {
            QStringList parts;
            for (const MapArea& a : list)
                parts << QStringLiteral("%1 %2 %3").arg(a.pos).arg(a.size).arg(QChar(char(a.status)));
            return parts.join(u';');
        };
        QCOMPARE(text(areas.AreasIn(kNotRescued, from, to, Direction::Forwards)), forwards);
        QCOMPARE(text(areas.AreasIn(kNotRescued, from, to, Direction::Backwards)), backwards);
        QCOMPARE(areas.FirstNotRescued(from, to), std::int64_t(firstNotRescued));
    }

    // ---- The text read ----
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("areas");
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("pass");
        // Each position is the one before plus its size: 0x117000 + 0x200 = 0x117200, then +
        // 0x1000 = 0x118200, then + 0x7E00 = 0x120000. The short text has the same sizes in
        // decimal.
        QTest::newRow("as ddrescue writes it")
            << QByteArray("# Mapfile. Created by GNU ddrescue version 1.27\n# Command line: ddrescue a b m\n"
                          "# current_pos  current_status  current_pass\n0x00120000     ?               2\n"
                          "#      pos        size  status\n0x00000000  0x00117000  +\n0x00117000  0x00000200  -\n"
                          "0x00117200  0x00001000  /\n0x00118200  0x00007E00  *\n0x00120000  0x00048000  ?\n")
            << "+1142784 -512 /4096 *32256 ?294912" << qint64(0x120000) << "?" << 2;
        // The pass may be left out and then counts as 1.
        QTest::newRow("a position line without its pass")
            << QByteArray("0x100 -\n0 0x100 +\n") << "+256" << qint64(256) << "-" << 1;
        // The bases are mixed within one list: 10 is decimal, 010 is octal for 8, so the next area
        // begins at 18, which is 0X12, and 0XA is 10 bytes.
        QTest::newRow("decimal, octal and upper-case hexadecimal")
            << QByteArray("0 + 1\n0 10 +\n10 010 -\n0X12 0XA /\n") << "+10 -8 /10" << qint64(0) << "+" << 1;
        // A comment may also follow the words of a line, even without a blank before it as in
        // "-#bad", and blank lines are no end of the list.
        QTest::newRow("comments after the words, blanks, tabs, CRLF")
            << QByteArray("  # indented comment\r\n\r\n0\t*\t3 # trimming\r\n0 10 + # good\r\n   \r\n10 5 -#bad\r\n")
            << "+10 -5" << qint64(0) << "*" << 3;
        // A file may hold neighbours of one status, but the map read from it may not, so reading
        // has to merge them.
        QTest::newRow("areas of one status in a row are merged")
            << QByteArray("0 ? 1\n0 10 +\n10 10 +\n20 5 ?\n") << "+20 ?5" << qint64(0) << "?" << 1;
        // The map's areas must begin at 0, so the bytes before the first area of the file are
        // filled in as not tried: 0x8000 is 32768.
        QTest::newRow("a list that begins after 0") << QByteArray("0x8000 ? 1\n0x8000 0x1000 +\n")
                                                    << "?32768 +4096" << qint64(0x8000) << "?" << 1;
        // A position line alone is a map with an extent of 0, and no error.
        QTest::newRow("no area") << QByteArray("0 ? 1\n") << "" << qint64(0) << "?" << 1;
        // A phase that our own saves in this test program do not use is still kept as its
        // character and not turned into another.
        QTest::newRow("ddrescue's own phases") << QByteArray("7 G 1\n0 8 +\n") << "+8" << qint64(7) << "G" << 1;
        QTest::newRow("no newline at the end") << QByteArray("0 ? 1\n0 8 -") << "-8" << qint64(0) << "?" << 1;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, areas);
        QFETCH(qint64, pos);
        QFETCH(QString, phase);
        QFETCH(int, pass);
        // Starts from a default content, so all that is compared below came out of the text.
        MapContent content;
        MapReadError error;
        QVERIFY2(ParseMapText(text, content, error), qPrintable(error.Text()));
        VERIFY_SOUND(content.map);
        QCOMPARE(ShortTextOf(content.map), areas);
        QCOMPARE(content.position.pos, pos);
        // The phase is compared as the character it has in the file, which is also its value in
        // the enum.
        QCOMPARE(QString(QChar(char(content.position.phase))), phase);
        QCOMPARE(content.position.pass, pass);
    }

    void refused_data()
    {
        // The line is counted from 1 and includes comments and blank lines, so that it is the one
        // an editor shows.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("line");
        const QByteArray good = "# heading\n0 ? 1\n0 0x1000 +\n0x1000 0x200 -\n0x1200 0xE00 ?\n";
        QTest::newRow("empty") << QByteArray() << int(MapFault::NoStatusLine) << 1;
        QTest::newRow("comments only") << QByteArray("# a\n# b\n") << int(MapFault::NoStatusLine) << 3;
        QTest::newRow("a text that is no map") << QByteArray("Dear reader,\nthis is a letter.\n")
                                               << int(MapFault::BadStatusLine) << 1;
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end. The literal is in two parts so that the E of "ELF" is not read as another digit of
        // the escape before it.
        QTest::newRow("binary garbage") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << int(MapFault::BadStatusLine) << 1;
        QTest::newRow("pass 0") << QByteArray("0 ? 0\n0 1 +\n") << int(MapFault::BadStatusLine) << 1;
        QTest::newRow("pass not decimal") << QByteArray("0 ? 0x2\n0 1 +\n") << int(MapFault::BadStatusLine) << 1;
        QTest::newRow("unknown phase") << QByteArray("0 x 1\n") << int(MapFault::BadStatusLine) << 1;
        QTest::newRow("unknown status") << QByteArray("0 ? 1\n0 10 x\n") << int(MapFault::BadArea) << 2;
        QTest::newRow("a word too many") << QByteArray("0 ? 1\n0 10 + more\n") << int(MapFault::BadArea) << 2;
        QTest::newRow("a negative position") << QByteArray("0 ? 1\n-1 10 +\n") << int(MapFault::BadArea) << 2;
        QTest::newRow("8 and 9 are no octal digits") << QByteArray("0 ? 1\n0 09 +\n") << int(MapFault::BadArea) << 2;
        QTest::newRow("0x without digits") << QByteArray("0 ? 1\n0 0x +\n") << int(MapFault::BadArea) << 2;
        // The file is stricter than a change to a map: Set passes over a size of 0, but an area of
        // size 0 in a file is a fault of its own.
        QTest::newRow("an empty area") << QByteArray("0 ? 1\n0 10 +\n10 0 -\n") << int(MapFault::EmptyArea) << 3;
        // The first area ends at 10 and the next begins at 11. The line named is that of the area
        // that does not follow on.
        QTest::newRow("a gap") << QByteArray("0 ? 1\n0 10 +\n11 5 -\n") << int(MapFault::NotContiguous) << 3;
        QTest::newRow("an overlap") << QByteArray("0 ? 1\n0 10 +\n5 10 -\n") << int(MapFault::NotContiguous) << 3;
        QTest::newRow("out of order") << QByteArray("0 ? 1\n5 10 +\n3 2 -\n") << int(MapFault::NotContiguous) << 3;
        QTest::newRow("a number past 64 bits")
            << QByteArray("0 ? 1\n0 99999999999999999999 +\n") << int(MapFault::TooLarge) << 2;
        // Each number fits in 64 bits, but 1 plus the largest of them does not. The end of an area
        // must be tested before it is added up.
        QTest::newRow("a position and size past 64 bits")
            << QByteArray("0 ? 1\n1 0x7FFFFFFFFFFFFFFF +\n") << int(MapFault::TooLarge) << 2;
        QTest::newRow("cut in an area's line") << good.left(good.indexOf("0x1200") + 9) << int(MapFault::BadArea) << 5;
        QTest::newRow("cut in the status line") << QByteArray("# heading\n0x1") << int(MapFault::BadStatusLine) << 2;
        QTest::newRow("another map pasted behind")
            << good + "0 ? 1\n0 0x2000 +\n" << int(MapFault::BadArea) << 6;
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, fault);
        QFETCH(int, line);
        // Begins with a map that no row holds, so the last check can tell a content left alone
        // from one that was emptied or filled in part.
        MapContent content = ContentOf("+7");
        MapReadError error;
        QVERIFY(!ParseMapText(text, content, error));
        QCOMPARE(int(error.fault), fault);
        QCOMPARE(error.line, line);
        // The message must name the line, except where there is no position line at all and so no
        // line to point to.
        QVERIFY(error.Text().contains(QStringLiteral("ligne %1").arg(line)) || fault == int(MapFault::NoStatusLine));
        QCOMPARE(ShortTextOf(content.map), QStringLiteral("+7"));   // left as it was
    }

    // A folder, a pipe or a file too large are no map files; a missing one names its cause.
    void readFileRefusals()
    {
        MapContent content;
        MapReadError error;
        // A file that is not there gives the general Unreadable fault, and the message is the one
        // for the cause itself, with no line.
        QVERIFY(!ReadMapFile(dir_->Path("none.map"), content, error));
        QCOMPARE(error.fault, MapFault::Unreadable);
        QCOMPARE(error.Text(), IoErrorMessage(IoCode::FileNotFound));

        QVERIFY(QDir(dir_->Root()).mkdir("folder.map"));
        QVERIFY(!ReadMapFile(dir_->Path("folder.map"), content, error));
        QCOMPARE(error.fault, MapFault::NotAFile);

        // Opening a pipe for reading waits by default until someone writes to it, and nobody does
        // here. A reader that opened it the plain way would hang the test instead of failing it.
        const QByteArray fifo = QFile::encodeName(dir_->Path("fifo.map"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(!ReadMapFile(dir_->Path("fifo.map"), content, error));   // without waiting for a writer
        QCOMPARE(error.fault, MapFault::NotAFile);

        // One byte past the limit, so the limit itself is what is tried. The file is sparse and
        // takes next to no room on the disk.
        dir_->SparseFile("huge.map", kMaxMapFileBytes + 1);
        QVERIFY(!ReadMapFile(dir_->Path("huge.map"), content, error));
        QCOMPARE(error.fault, MapFault::FileTooLarge);

        // A medium that fails under the map.
        dir_->WriteFile("bad.map", "0 ? 1\n0 10 +\n");
        {
            // The faults are held in a block of their own, while the error is declared outside it
            // and can be examined afterwards.
            FaultySystem faults;
            faults.FailReads(dir_->Path("bad.map"), 0, 1);
            QVERIFY(!ReadMapFile(dir_->Path("bad.map"), content, error));
        }
        QCOMPARE(error.fault, MapFault::Unreadable);
        // The system's own error number is kept beside the fault, so a caller can tell a failing
        // medium from, say, a missing right.
        QCOMPARE(error.hostError, EIO);
    }

    // ---- Whether a map is one of a range ----
    void fit_data()
    {
        // The range goes from start up to but not including end. A source size of -1 means that it
        // is not known.
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("sourceSize");
        QTest::addColumn<int>("fit");
        // The map ends with the range at 200, and the 100 bytes before the range are not tried.
        QTest::newRow("written for the range") << "?100 +50 *50" << 100 << 200 << 300 << int(MapFit::Fits);
        QTest::newRow("from 0") << "+50 *50" << 0 << 100 << 100 << int(MapFit::Fits);
        // This map ends at 300, past the range, but that is the source's size and all beyond 200
        // is not tried, so it still fits.
        QTest::newRow("to the source's end, as ddrescue -s writes it")
            << "?100 +100 ?100" << 100 << 200 << 300 << int(MapFit::Fits);
        // The same map as in the row above. Its end at 300 can no longer be matched with the
        // source, so it is taken for the map of something else.
        QTest::newRow("the source's size not known") << "?100 +100 ?100" << 100 << 200 << -1 << int(MapFit::OtherSize);
        QTest::newRow("cut short") << "?100 +50" << 100 << 200 << 300 << int(MapFit::OtherSize);
        QTest::newRow("grown") << "?100 +101" << 100 << 200 << 300 << int(MapFit::OtherSize);
        QTest::newRow("empty") << "" << 0 << 100 << 100 << int(MapFit::OtherSize);
        // The size is right, 99 + 101 = 200, but byte 99 is marked rescued and lies outside the
        // range of 100 to 200.
        QTest::newRow("rescued before the start") << "?99 +101" << 100 << 200 << 300 << int(MapFit::OutsideRange);
        // Byte 200 is the first one after the range. A bad mark there counts as much as a rescued
        // one: outside the range only "not tried" is allowed.
        QTest::newRow("bad after the end") << "?100 +100 -1 ?99" << 100 << 200 << 300 << int(MapFit::OutsideRange);
        QTest::newRow("one byte at both ends") << "?1 -1 +97 -1" << 1 << 100 << 100 << int(MapFit::Fits);
    }
    void fit()
    {
        QFETCH(QString, map);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, sourceSize);
        QFETCH(int, fit);
        QCOMPARE(int(FitOfMap(MapOf(map), start, end, sourceSize)), fit);
        // A text to show exists exactly when the map does not fit, so a caller can use an empty
        // text as the sign of a fit.
        QCOMPARE(MapFitText(MapFit(fit)).isEmpty(), fit == int(MapFit::Fits));
    }

    // Where a map of ddrescue's own put its copy, from its command line comment: the input position less
    // the output position, which is the input position unless given.
    void ddrescueShift_data()
    {
        // The shift is what must be taken from a source position to get the place in the copy.
        // With -i 0x1000 and -o 0, source byte 0x1000 lies at 0 in the copy.
        QTest::addColumn<QByteArray>("commandLine");   // empty: no such comment
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("shift");
        QTest::newRow("no command line: a map of ours") << QByteArray() << false << qint64(0);
        QTest::newRow("whole device") << QByteArray("ddrescue /dev/sdb out.img out.map") << true << qint64(0);
        QTest::newRow("-i with -o 0") << QByteArray("ddrescue -i 0x1000 -s 0xF0000 -o 0 a b c") << true << qint64(0x1000);
        // Without -o the copy begins at the input position too, so the two cancel out and the
        // shift is 0, not 1024.
        QTest::newRow("-i alone: the output at the input position") << QByteArray("ddrescue -q -i 1Ki -s 4Ki a b c")
                                                                    << true << qint64(0);
        // A suffix with an "i" counts in powers of 1024 and one without in powers of 1000: 2Mi is
        // 2097152 and 1M is 1000000.
        QTest::newRow("long options with =") << QByteArray("ddrescue --input-position=2Mi --output-position=1M a b c")
                                            << true << qint64(2097152 - 1000000);
        // The suffix s stands for sectors of 512 bytes, so 10s is 5120.
        QTest::newRow("long options apart") << QByteArray("ddrescue --input-position 10s --output-position 0 a b c")
                                           << true << qint64(5120);
        QTest::newRow("attached values") << QByteArray("ddrescue -i4096 -o0 a b c") << true << qint64(4096);
        QTest::newRow("kilo and kibi, a trailing B") << QByteArray("ddrescue -i 3kB -o 1KiB a b c") << true << qint64(3000 - 1024);
        // A suffix that is not understood makes the shift unknown. Taking it for 0 would point at
        // the wrong bytes of the copy.
        QTest::newRow("a number not read") << QByteArray("ddrescue -i 12q -o 0 a b c") << false << qint64(0);
    }
    void ddrescueShift()
    {
        QFETCH(QByteArray, commandLine);
        QFETCH(bool, known);
        QFETCH(qint64, shift);
        QByteArray text = "# Mapfile. Created by GNU ddrescue version 1.27\n";
        if (!commandLine.isEmpty())
            text += "# Command line: " + commandLine + "\n";
        text += "0 + 1\n0 0x1000 +\n";
        const DdrescueShift found = DdrescueShiftOf(text);
        // Whether there was a command line and whether a shift could be read from it are two
        // answers: a map of ours has neither, while one with an unreadable number has the first
        // only.
        QCOMPARE(found.commandLine, !commandLine.isEmpty());
        QCOMPARE(found.shift.has_value(), known);
        // An empty optional may not be dereferenced, so the value is compared only where the row
        // expects one.
        if (known)
            QCOMPARE(qint64(*found.shift), shift);
    }

    // ---- The text written, read back ----
    // Every change of a trimming, written and read back at each step, gives the map it came from.
    void writtenMapsReadBackAtEveryStep()
    {
        // The sizes add up to 8000, the end of the range, and the first 1000 bytes lie before its
        // start and stay not tried.
        MapContent content = ContentOf("?1000 *4096 +2000 ?904", {1000, MapPhase::Trimming, 1});
        const MapHeading heading = HeadingFor(*dir_, 1000, 8000);
        // The failed block is 1000 to 5096. It is read from its front, then from its back, 4584
        // being 5096 - 512, until a bad sector stops each side; the middle, 2024 to 4072, is
        // marked for scraping and then scraped. The last change rescues the not tried tail up to
        // 8000.
        const char* changes[] = {"1000 512 +", "1512 512 -", "4584 512 +", "4072 512 -", "2024 2048 /",
                                 "2024 512 +", "2536 512 -", "3048 1024 +", "7096 904 +"};
        for (const char* change : changes) {
            const QStringList words = QString::fromLatin1(change).split(u' ');
            content.map.Set(words[0].toLongLong(), words[1].toLongLong(), AreaStatus(words[2][0].toLatin1()));
            // The position moves with each change, so that its line in the text is also read back
            // with a new value each time.
            content.position.pos = words[0].toLongLong();
            const QByteArray text = MapText(content, heading);
            MapContent back;
            MapReadError error;
            QVERIFY2(ParseMapText(text, back, error), qPrintable(error.Text()));
            QCOMPARE(ShortTextOf(back.map), ShortTextOf(content.map));
            QCOMPARE(back.position, content.position);
            // Each map in between must still be taken as one of its own range, or a rescue stopped
            // at that step could not be taken up again.
            QCOMPARE(FitOfMap(back.map, 1000, 8000), MapFit::Fits);
        }
    }

    void shellQuoted_data()
    {
        // Names are bytes here, as the file system has them, and not text.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("quoted");
        QTest::newRow("plain") << QByteArray("/home/a/disk-1.img") << QByteArray("/home/a/disk-1.img");
        // An empty name needs its quotes: written as nothing it would vanish from the command line
        // and the words behind it would move up.
        QTest::newRow("empty") << QByteArray() << QByteArray("''");
        QTest::newRow("blank") << QByteArray("/a b") << QByteArray("'/a b'");
        // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped quote
        // is put in and they are opened again.
        QTest::newRow("quote") << QByteArray("it's") << QByteArray("'it'\\''s'");
        QTest::newRow("shell characters") << QByteArray("$(rm -rf x);`a`*?") << QByteArray("'$(rm -rf x);`a`*?'");
        // Plain single quotes would keep the newline as it is and break the line. The $'...' form
        // writes it as an escape instead.
        QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("$'a\\nb'");
        QTest::newRow("controls and a quote") << QByteArray("a\tb\r\x01'\\\x7f") << QByteArray("$'a\\tb\\r\\x01\\'\\\\\\x7F'");
        // Bytes outside ASCII are put in quotes but not changed, so the name stays readable.
        QTest::newRow("accented") << QByteArray("/données/é") << QByteArray("'/données/é'");
    }
    void shellQuoted()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, quoted);
        QCOMPARE(ShellQuoted(name), quoted);
        // The quoted name goes into a comment of the map. A newline in it would end the comment,
        // and the rest would be read as a line of the map.
        QVERIFY(!ShellQuoted(name).contains('\n'));
        // Needs bash and not just any shell, because the $'...' form is not known to all of them.
        // The comparison above has already been made when the row is skipped.
        if (!Have("bash"))
            QSKIP("bash is not installed here");
        // The shell reads it back as the name.
        const Run run = RunProgram("bash", {"-c", QString::fromUtf8("printf %s " + quoted)});
        QCOMPARE(run.exitCode, 0);
        // The printf format adds no newline, so the output must be the name byte for byte, the
        // empty one included.
        QCOMPARE(run.out, name);
    }

    // Names with newlines keep every comment one line; the map reads back; the ddrescue line gives the
    // range whole and nothing beyond it.
    void headingStaysOneLinePerComment()
    {
        MapHeading heading = HeadingFor(*dir_, 0x1000, 0x3000);
        // Written as it is, the name would put a line of its own into the map and, after it, "0 0
        // +", which has the shape of an area.
        heading.source = dir_->Path("src\nrm -rf ~\n0 0 +");
        heading.destination = dir_->Path("out 1\tb");
        heading.mapName = heading.destination + ".map";
        const MapContent content = ContentOf("?4096 +4096 *4096");
        const QByteArray text = MapText(content, heading);
        const QList<QByteArray> lines = text.split('\n');
        int comments = 0;
        // A line that is not a comment must have the exact form of the position line or of an
        // area; a piece of a name that slipped out would match neither.
        for (const QByteArray& line : lines) {
            if (line.startsWith('#'))
                ++comments;
            else if (!line.isEmpty())
                QVERIFY2(QRegularExpression("^0x[0-9A-F]{8,} +[?*/+-]( +\\d+)?$").match(QString::fromLatin1(line)).hasMatch()
                             || QRegularExpression("^0x[0-9A-F]{8,}  0x[0-9A-F]{8,}  [?*/+-]$").match(QString::fromLatin1(line)).hasMatch(),
                         line.constData());
        }
        // The exact number shows that no comment was split in two. It has to be changed along with
        // the heading when a comment is added there.
        QCOMPARE(comments, 7);
        // The size is the end less the start, 0x3000 - 0x1000 = 0x2000. The -o 0 is there because
        // the destination begins with the first byte of the range, and the name opens with $'
        // because of its newline.
        QVERIFY(text.contains("# To go on with GNU ddrescue: ddrescue -i 0x00001000 -s 0x00002000 -o 0 $'"));
        MapContent back;
        MapReadError error;
        QVERIFY2(ParseMapText(text, back, error), qPrintable(error.Text()));
        QCOMPARE(back.map, content.map);
    }

    // ---- The atomic save ----
    void saveReplacesTheMapAfterTheDestinationIsFlushed()
    {
        const QString mapName = dir_->Path("out.bin.map");
        const MapHeading heading = HeadingFor(*dir_, 0, 100);
        const QByteArray first = MapText(ContentOf("?100"), heading);
        const QByteArray second = MapText(ContentOf("+60 *40"), heading);
        int flushes = 0;
        // The callback stands for the flush of the destination: it gives back 0 or an error
        // number. This first save has no earlier map to replace.
        QCOMPARE(SaveMapFile(mapName, first, [&] { ++flushes; return 0; }).code, 0);
        QCOMPARE(dir_->ReadFile("out.bin.map"), first);
        // When the destination is flushed, the map is still the earlier one: the new one comes after.
        QByteArray seenAtFlush;
        // The callback reads the map's file at the moment it is called. If the new map were
        // already in place, a power cut then could leave a map that calls bytes rescued which
        // never reached the disk.
        const MapSaveResult saved = SaveMapFile(mapName, second, [&] {
            ++flushes;
            seenAtFlush = dir_->ReadFile("out.bin.map");
            return 0;
        });
        QVERIFY2(saved.Saved(), qPrintable(saved.cause));
        // One flush for each of the two saves, neither left out nor repeated.
        QCOMPARE(flushes, 2);
        QCOMPARE(seenAtFlush, first);
        QCOMPARE(dir_->ReadFile("out.bin.map"), second);
        QCOMPARE(LeftOvers(dir_->Root()), QStringList());
        MapContent back;
        MapReadError error;
        QVERIFY(ReadMapFile(mapName, back, error));
        QCOMPARE(ShortTextOf(back.map), QStringLiteral("+60 *40"));
    }

    // A save that fails leaves the earlier map (or none) and no temporary file, and names its cause.
    void failedSaves_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("earlierMap");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        // Every fault is tried with and without an earlier map, as the two must end differently:
        // the old map kept, or still no file at that name.
        for (bool earlier : {false, true}) {
            const char* e = earlier ? ", over an earlier map" : ", no map before";
            QTest::addRow("full disk%s", e) << "full" << earlier << IoCode::DiskFull << "Disque plein";
            QTest::addRow("the medium fails a write%s", e) << "write" << earlier << IoCode::MediumError << "Erreur du support";
            QTest::addRow("the flush of the map fails%s", e) << "sync" << earlier << IoCode::MediumError << "Erreur du support";
            QTest::addRow("the close reports a failed write%s", e) << "close" << earlier << IoCode::MediumError << "Erreur du support";
            QTest::addRow("no access to the folder%s", e) << "access" << earlier << IoCode::AccessDenied << "Accès au fichier refusé";
            QTest::addRow("the rename fails%s", e) << "rename" << earlier << IoCode::DiskFull << "Disque plein";
            // The cause begins by naming the destination, so that the user does not look for the
            // fault in the map's own disk.
            QTest::addRow("the destination's flush fails%s", e) << "destination" << earlier << IoCode::MediumError
                                                                << "destination non écrite sur le disque : Erreur du support";
        }
    }
    void failedSaves()
    {
        QFETCH(QString, fault);
        QFETCH(bool, earlierMap);
        QFETCH(int, code);
        QFETCH(QString, cause);
        const QString mapName = dir_->Path("out.bin.map");
        // The earlier map differs from the one being saved, so a replaced file can't pass for one
        // that was kept.
        const QByteArray earlier = MapText(ContentOf("?100"), HeadingFor(*dir_, 0, 100));
        if (earlierMap)
            dir_->WriteFile("out.bin.map", earlier);
        const QByteArray text = MapText(ContentOf("+100"), HeadingFor(*dir_, 0, 100));
        MapSaveResult saved;
        {
            FaultySystem faults;
            if (fault == "full")
                faults.DiskFullAt(mapName, 10);
            else if (fault == "write")
                faults.FailWritesFrom(mapName, 20);
            else if (fault == "sync")
                faults.FailSync(mapName);
            else if (fault == "close")
                faults.FailClose(mapName);
            else if (fault == "access")
                faults.FailOpen(mapName, EACCES);
            else if (fault == "rename") {
                // Set along with the pointer below, because FailingRename reads it only when the
                // save calls it. By then the new map has been written in full and only its last
                // step fails.
                g_renameError = ENOSPC;
                Sys().rename = &FailingRename;
            }
            // The destination's failure needs no faulty system call: the callback itself gives
            // back the error, and the save must then stop without replacing the map.
            saved = SaveMapFile(mapName, text, [&] { return fault == "destination" ? EIO : 0; });
        }
        QVERIFY(!saved.Saved());
        QCOMPARE(saved.code, code);
        QVERIFY2(saved.cause.startsWith(cause), qPrintable(saved.cause));
        // A failed save neither removes an earlier map nor leaves a new file, not even an empty
        // one.
        QCOMPARE(dir_->Exists("out.bin.map"), earlierMap);
        if (earlierMap)
            QCOMPARE(dir_->ReadFile("out.bin.map"), earlier);
        QCOMPARE(LeftOvers(dir_->Root()), QStringList());
    }

    // What stands at the map's name and is no map of ours is left as it is: a link, a folder, a pipe,
    // the source itself. A hard link to another file is replaced by the new map as a name only: the
    // other file keeps its bytes.
    void whatStandsAtTheName_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a symbolic link to another file") << "symlink" << false;
        QTest::newRow("a dangling symbolic link") << "dangling" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a fifo") << "fifo" << false;
        QTest::newRow("the source itself") << "source" << false;
        // The one row that is saved: a hard link is a regular file. Putting a new file at the name
        // takes the name away from the shared bytes, and they stay whole under the other name.
        QTest::newRow("a hard link to another file") << "hardlink" << true;
    }
    void whatStandsAtTheName()
    {
        QFETCH(QString, what);
        QFETCH(bool, saved);
        const QString mapName = dir_->Path("out.bin.map");
        const QByteArray precious = "precious bytes of another file\n";
        // This file is the target of both kinds of link. Its bytes are compared afterwards to see
        // that nothing was written through them.
        const QString other = dir_->WriteFile("other.bin", precious);
        const QByteArray name = QFile::encodeName(mapName);
        if (what == "symlink")
            QVERIFY(QFile::link(other, mapName));
        else if (what == "dangling")
            QVERIFY(QFile::link(dir_->Path("nowhere"), mapName));
        else if (what == "folder")
            QVERIFY(QDir(dir_->Root()).mkdir("out.bin.map"));
        else if (what == "fifo")
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (what == "source")
            dir_->WriteFile("out.bin.map", precious);
        else if (what == "hardlink")
            QCOMPARE(::link(QFile::encodeName(other).constData(), name.constData()), 0);
        const QByteArray text = MapText(ContentOf("+100"), HeadingFor(*dir_, 0, 100));
        if (what == "source") {
            // The source is named as a file to keep.
            QCOMPARE(SaveMapFile(mapName, text, [] { return 0; }, {mapName}).code, IoCode::AccessDenied);
            // The source is a regular file like a map, so its kind can't give it away. It is kept
            // only because its name is in the list handed to the save.
            QCOMPARE(dir_->ReadFile("out.bin.map"), precious);
            return;
        }
        // The file to keep named here does not exist in this test, so the refusals below come from
        // what stands at the map's name and not from the list.
        const MapSaveResult result = SaveMapFile(mapName, text, [] { return 0; }, {dir_->Path("source.bin")});
        QCOMPARE(result.Saved(), saved);
        QCOMPARE(dir_->ReadFile("other.bin"), precious);
        QCOMPARE(LeftOvers(dir_->Root()), QStringList());
        if (saved) {
            QCOMPARE(dir_->ReadFile("out.bin.map"), text);
        } else {
            QCOMPARE(result.code, IoCode::AccessDenied);
            QVERIFY2(result.cause.endsWith(QStringLiteral(" porte ce nom")), qPrintable(result.cause));
            // Asks with lstat for the link itself. A plain stat would follow it, fail for the
            // dangling one and describe the regular file behind the other.
            struct stat info {};
            QCOMPARE(::lstat(name.constData(), &info), 0);
            QVERIFY(!S_ISREG(info.st_mode));
            // Removing a map follows the same rule as saving one: what is not a regular file is
            // refused, with the error number as the result.
            QCOMPARE(RemoveMapFile(mapName), EACCES);   // nor removed
        }
    }

    // A map whose name takes the 255 bytes a name may have still gets its temporary file.
    void longestNameIsSaved()
    {
        // 251 letters and ".map" make 255 bytes. A temporary name made by adding to this one would
        // be too long for the file system, so it has to be formed in another way.
        const QString mapName = dir_->Path(QString(251, u'n') + ".map");
        const QByteArray text = MapText(ContentOf("+100"), HeadingFor(*dir_, 0, 100));
        const MapSaveResult saved = SaveMapFile(mapName, text, [] { return 0; });
        QVERIFY2(saved.Saved(), qPrintable(saved.cause));
        QFile file(mapName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
        QCOMPARE(LeftOvers(dir_->Root()), QStringList());
        QCOMPARE(RemoveMapFile(mapName), 0);
        QVERIFY(!QFile::exists(mapName));
        // A second removal reports that there is no such file, which also shows that the first one
        // really took it away.
        QCOMPARE(RemoveMapFile(mapName), ENOENT);
    }

    // ---- Interchange with GNU ddrescue ----
    // ddrescuelog takes our maps, names with newlines included, and counts what we count.
    void ddrescuelogReadsOurMaps()
    {
        if (!Have("ddrescuelog"))
            QSKIP("ddrescuelog is not installed here (Debian package gddrescue)");
        // The range is 1000 to 21000, and the areas below add up to 21000 with the 1000 bytes
        // before the start.
        MapHeading heading = HeadingFor(*dir_, 1000, 21000);
        heading.source = dir_->Path("a source\nwith two lines");
        const MapContent content = ContentOf("?1000 +4096 *8192 /512 -512 +2048 ?4640", {5096, MapPhase::Trimming, 1});
        const QString mapName = dir_->Path("out.bin.map");
        QVERIFY(SaveMapFile(mapName, MapText(content, heading), [] { return 0; }).Saved());
        const Run run = RunProgram("ddrescuelog", {"--show-status", mapName});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // The names ddrescuelog gives to the statuses. The comparison goes through all five, so a
        // pair of characters mixed up in our file would be noticed.
        const std::pair<const char*, AreaStatus> labels[] = {
            {"non-tried", AreaStatus::NotTried}, {"rescued", AreaStatus::Rescued}, {"non-trimmed", AreaStatus::NotTrimmed},
            {"non-scraped", AreaStatus::NotScraped}, {"bad-sector", AreaStatus::BadSector}};
        for (const auto& [label, status] : labels) {
            // Both begin at -1, which neither a size nor a count can be.
            std::int64_t bytes = -1;
            int areas = -1;
            QVERIFY2(StatusFigure(run.out, QString::fromLatin1(label), bytes, areas), run.out.constData());
            QCOMPARE(bytes, content.map.Total(status));
            // The number of areas is compared besides the bytes, since areas cut in the wrong
            // places could still have the right total.
            QCOMPARE(areas, int(content.map.AreasIn(StatusSet{status}, 0, content.map.Extent()).size()));
        }
    }

    // ddrescue, run as the map's own line says, goes on from our map: it reads only what the map does
    // not mark rescued, inside the range, trims and scrapes the blocks that failed whole, leaves the bad
    // sectors alone, and gives the destination the range's bytes; we read the map it leaves.
    void ddrescueGoesOnFromOurMap_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::newRow("names with blanks and quotes") << "source of 'a' rescue.bin";
        QTest::newRow("a name with a newline") << "source\nof a rescue.bin";
    }
    void ddrescueGoesOnFromOurMap()
    {
        QFETCH(QString, sourceName);
        if (!Have("ddrescue") || !Have("bash"))
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        const qsizetype size = 256 * 1024;
        // 10000 is 272 bytes into a sector and 200000 is 320 bytes into one, so both ends of the
        // range share a sector of ddrescue's grid with bytes outside it.
        const std::int64_t start = 10000, end = 200000;   // not on sector boundaries
        const QByteArray bytes = RandomBytes(size, 7);
        const QString source = dir_->WriteFile(sourceName, bytes);
        const QString destination = dir_->Path("out 'b'.bin");
        const QString mapName = destination + ".map";
        // What a cut first pass left: some rescued, two blocks failed whole, a part not tried, one sector
        // read alone and bad. The destination holds the rescued bytes and "0" elsewhere.
        RescueMap map(end);
        // Each area begins where the one before ended: 50000, 82768, 112768, 116864, 117376,
        // 150144. The last one set ends at 182912, which leaves 17088 bytes not tried up to
        // 200000.
        map.Set(start, 40000, AreaStatus::Rescued);
        map.Set(50000, 32768, AreaStatus::NotTrimmed);
        map.Set(82768, 30000, AreaStatus::Rescued);
        map.Set(112768, 4096, AreaStatus::NotScraped);
        map.Set(116864, 512, AreaStatus::BadSector);
        map.Set(117376, 32768, AreaStatus::Rescued);
        map.Set(150144, 32768, AreaStatus::NotTrimmed);   // the rest stays not tried
        // The destination holds the range only, so source position p lies at p - start. The filler
        // "0" makes bytes that were never copied easy to tell from rescued ones.
        QByteArray out(end - start, '0');
        for (const MapArea& area : map.AreasIn(StatusSet{AreaStatus::Rescued}, start, end))
            out.replace(area.pos - start, area.size, bytes.mid(area.pos, area.size));
        dir_->WriteFile(destination, out);
        MapHeading heading{source, destination, mapName, start, end, {}};
        const QByteArray text = MapText({map, {150144, MapPhase::Copying, 1}}, heading);
        QVERIFY(SaveMapFile(mapName, text, [] { return 0; }).Saved());

        // The line of the map, run by the shell as it stands, with ddrescue's log of its reads added.
        const QRegularExpressionMatch advice =
            QRegularExpression("# To go on with GNU ddrescue: (.*)\n").match(QString::fromUtf8(text));
        // The shell gets the words exactly as the map gives them, so the quoting of the names and
        // the numbers of the range are tried together.
        QVERIFY(advice.hasMatch());
        const QString log = dir_->Path("reads.log");
        const Run run = RunProgram("bash", {"-c", advice.captured(1) + " -q --log-reads=" + log});
        QVERIFY2(run.exitCode == 0, run.err.constData());

        // Only what was not rescued was read, inside the range; the bad sector not at all. ddrescue reads
        // whole sectors of its own grid, so a read may reach into a neighbour in the sector it shares.
        const std::vector<MapArea> reads = LoggedReads(log);
        QVERIFY(!reads.empty());
        std::int64_t readBytes = 0;
        for (const MapArea& read : reads) {
            const QByteArray where = QByteArray::number(read.pos) + " +" + QByteArray::number(read.size);
            // Rounded outwards to whole sectors, the range is 9728 to 200192. No read may go
            // beyond that.
            QVERIFY2(read.pos >= start / 512 * 512 && read.End() <= (end + 511) / 512 * 512, where.constData());
            // One sector is taken off each end of the read, where it may share a sector with a
            // neighbour. What is left must touch nothing rescued or bad; a read of 1024 bytes
            // leaves nothing to look at.
            QVERIFY2(map.Total(StatusSet{AreaStatus::Rescued, AreaStatus::BadSector}, read.pos + 512,
                               read.End() - 512) == 0,
                     where.constData());
            // And each read must have had a purpose: at least one of its bytes was still to be
            // read.
            QVERIFY2(map.Total(StatusSet{AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped},
                               read.pos, read.End()) > 0,
                     where.constData());
            readBytes += read.size;
        }
        const std::int64_t toRead = map.Total(StatusSet{AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped},
                                              start, end);
        // The bytes still to read are 32768 + 4096 + 32768 + 17088 = 86720. The log may show more,
        // since the reads are whole sectors, but not less.
        QVERIFY2(readBytes >= toRead, qPrintable(QStringLiteral("%1 of %2").arg(readBytes).arg(toRead)));

        // The map ddrescue left is read here and fits the range: everything rescued but what is left of
        // the bad sector (ddrescue marks rescued the part of it that shares a sector with an area it
        // scraped: the sector read whole).
        MapContent back;
        MapReadError error;
        if (sourceName.contains(u'\n')) {
            // ddrescue writes its command line into its map as it is, so the newline breaks its map: its
            // own ddrescuelog refuses it, and so do we, at the same line.
            QVERIFY(!ReadMapFile(mapName, back, error));
            // The part of the command line behind the newline no longer begins with "#", so it is
            // read as the position line and refused.
            QCOMPARE(error.fault, MapFault::BadStatusLine);
            const Run shown = RunProgram("ddrescuelog", {"--show-status", mapName});
            QVERIFY(shown.exitCode != 0);
            QVERIFY2(shown.err.contains(QByteArray("line ") + QByteArray::number(error.line)), shown.err.constData());
            // The destination is right all the same, the bad sector aside.
            QByteArray got = dir_->ReadFile(destination), expected = bytes.mid(start, end - start);
            QCOMPARE(got.size(), expected.size());
            // The bad sector begins 106864 bytes into the destination. The same 512 bytes are cut
            // from both sides, so what follows still lines up.
            got.remove(116864 - start, 512);
            expected.remove(116864 - start, 512);
            QVERIFY(got == expected);
            return;
        }
        QVERIFY2(ReadMapFile(mapName, back, error), qPrintable(error.Text()));
        QCOMPARE(FitOfMap(back.map, start, end, size), MapFit::Fits);
        const std::vector<MapArea> left = back.map.AreasIn(kNotRescued, start, end);
        QCOMPARE(left.size(), std::size_t(1));
        QCOMPARE(left[0].status, AreaStatus::BadSector);
        // Sectors begin at multiples of 512, so 116864 lies in the sector from 116736 to 117248,
        // which it shares with the scraped area. What is left bad may therefore begin later than
        // 116864, as at 117248, but must still end at 117376.
        QVERIFY(left[0].pos >= 116864 && left[0].End() == 116864 + 512);

        // The destination holds the range at its size: the source's bytes wherever the map says rescued,
        // the filler in what is left of the bad sector.
        QByteArray expected = bytes.mid(start, end - start);
        // Built from the map that was read back and not from the one that was saved, so map and
        // destination have to agree with each other.
        expected.replace(left[0].pos - start, left[0].size, QByteArray(left[0].size, '0'));
        const QByteArray got = dir_->ReadFile(destination);
        QCOMPARE(got.size(), expected.size());
        qsizetype differs = 0;
        // Looks for the first byte that differs, so that the message can name a place in the
        // source instead of printing two long byte arrays.
        while (differs < got.size() && got[differs] == expected[differs])
            ++differs;
        QVERIFY2(got == expected, qPrintable(QStringLiteral("differs at source position %1").arg(start + differs)));
        QCOMPARE(back.position.phase, MapPhase::Finished);
    }

    // Maps ddrescue writes itself, over a source with unreadable sectors (its own test mode serves the
    // damage), at each of its phases: read here with the same areas as ddrescuelog counts.
    void weReadDdrescueMaps_data()
    {
        // The phase is the one the run ends in. The statuses are a full list: those not named must
        // have no byte inside the range.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("phaseLeft");
        QTest::addColumn<QString>("statuses");   // those found inside the range
        QTest::newRow("a whole run") << QStringList{} << "+" << "+-";
        // Trimming still runs and finds bad sectors at the edges, so "-" is there beside the "/"
        // that scraping would have cleared.
        QTest::newRow("without scraping: non-scraped areas") << QStringList{"-n"} << "+" << "+-/";
        // With both steps left out the failed blocks stay whole, so there is no single bad sector
        // yet. The run counts as finished all the same.
        QTest::newRow("without trimming: non-trimmed areas") << QStringList{"-N", "-n"} << "+" << "+*";
        // The first read error ends the run while it is still copying, which leaves the phase at
        // "?" and the rest of the range not tried.
        QTest::newRow("stopped after a read error: not tried areas") << QStringList{"--max-read-errors=0"} << "?" << "+*?";
        QTest::newRow("with a retry pass") << QStringList{"-r1"} << "+" << "+-";
    }
    void weReadDdrescueMaps()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, phaseLeft);
        QFETCH(QString, statuses);
        if (!Have("ddrescue") || !Have("ddrescuelog"))
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        // 1 MiB, the same as the end of the last area in the damage map: 0x61600 + 0x9EA00 =
        // 0x100000. The damage is one sector alone and a run of ten, 0x1400 bytes.
        const qsizetype size = 1 << 20;
        const QString source = dir_->WriteFile("disk.img", RandomBytes(size, 11));
        // ddrescue's test mode: the sectors this map marks bad fail to read.
        const QString damage = dir_->WriteFile("damage.map",
                                               "0 + 1\n0 0x40000 +\n0x40000 0x200 -\n0x40200 0x20000 +\n"
                                               "0x60200 0x1400 -\n0x61600 0x9EA00 +\n");
        const QString mapName = dir_->Path("out.img.map");
        // The range is 0x1000 to 0xF1000, short of both ends of the source, so the map must also
        // have parts outside it that are not tried.
        QStringList arguments{"-q", "-H", damage, "-i", "0x1000", "-s", "0xF0000", "-o", "0"};
        arguments << options << source << dir_->Path("out.img") << mapName;
        const Run run = RunProgram("ddrescue", arguments);
        // A run stopped by its limit of read errors may end with an error code; for the other rows
        // that is a failure.
        QVERIFY2(run.exitCode == 0 || !options.filter("max-read").isEmpty(), run.err.constData());

        MapContent content;
        MapReadError error;
        QVERIFY2(ReadMapFile(mapName, content, error), qPrintable(error.Text()));
        VERIFY_SOUND(content.map);
        QCOMPARE(QString(QChar(char(content.position.phase))), phaseLeft);
        // The source's size is handed over because the range ends before the source does, and a
        // map that ends with the source is accepted only if that size is known.
        QCOMPARE(FitOfMap(content.map, 0x1000, 0x1000 + 0xF0000, size), MapFit::Fits);
        for (AreaStatus status : kAllStatuses)
            QCOMPARE(content.map.Total(StatusSet{status}, 0x1000, 0xF1000) > 0, statuses.contains(QChar(char(status))));
        // Nothing marked bad where the medium reads.
        for (const MapArea& area : content.map.AreasIn(StatusSet{AreaStatus::BadSector}, 0, size))
            QVERIFY((area.pos >= 0x40000 && area.End() <= 0x40200) || (area.pos >= 0x60200 && area.End() <= 0x61600));
        const Run shown = RunProgram("ddrescuelog", {"--show-status", mapName});
        QCOMPARE(shown.exitCode, 0);
        // Only the statuses of damaged areas are read as figures here. The rescued and not tried
        // ones are covered by the comparison of whole lines at the end.
        const std::pair<const char*, AreaStatus> labels[] = {
            {"non-trimmed", AreaStatus::NotTrimmed}, {"non-scraped", AreaStatus::NotScraped},
            {"bad-sector", AreaStatus::BadSector}};
        for (const auto& [label, status] : labels) {
            std::int64_t bytes = -1;
            int areas = -1;
            QVERIFY2(StatusFigure(shown.out, QString::fromLatin1(label), bytes, areas), shown.out.constData());
            QCOMPARE(bytes, content.map.Total(status));
            QCOMPARE(areas, int(content.map.AreasIn(StatusSet{status}, 0, content.map.Extent()).size()));
        }
        // Written back by us, ddrescuelog still counts the same.
        const QString ours = dir_->Path("ours.map");
        // A map that came from ddrescue is written with our heading and in our layout, so this
        // tries the way back: what was read must not lose or shift an area when it is saved.
        QVERIFY(SaveMapFile(ours, MapText(content, HeadingFor(*dir_, 0x1000, 0xF1000)), [] { return 0; }).Saved());
        const Run again = RunProgram("ddrescuelog", {"--show-status", ours});
        QCOMPARE(again.exitCode, 0);
        // Keeps the lines of the five statuses and drops the rest of the output. The lines are
        // compared as text, so sizes shown in larger units need no parsing.
        auto figures = [](const QByteArray& out) {
            return QString::fromLocal8Bit(out).split(u'\n').filter(QRegularExpression("non-|rescued:|bad-sector"));
        };
        QCOMPARE(figures(again.out), figures(shown.out));
    }
};

// Makes a main without a graphical application, so the tests run where there is no display. The
// include after it is needed because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_RescueMap)
#include "tst_rescuemap.moc"
