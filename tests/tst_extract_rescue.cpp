// The extraction as a rescue, through the real Extract window: the map kept while the copy runs and at
// every end, a cut rescue (killed at random moments in a child program) resumed from its map without
// reading a tried area again, the resume's question and its two answers, maps and destinations that
// were tampered with, destinations that get no map, maps that cannot be written, the files closed after
// a failing copy, Skip ahead over a bad zone, and the interchange with GNU ddrescue both ways.

#include "support/AppFixture.h"
#include "support/FaultyMedium.h"
#include "support/FaultySystem.h"
#include "support/LoopDevice.h"
#include "support/RandomRun.h"
#include "support/ReadRecorder.h"
#include "support/RescueSupport.h"

#include "app/Form1.h"
#include "core/CommandBoundary.h"
#include "core/DialogServices.h"
#include "core/IoStatus.h"
#include "core/RescueMapFile.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/QtDialogServices.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>

#include <signal.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

constexpr char kChildVariable[] = "TESSEVO_RESCUE_CHILD";
constexpr std::int64_t kChildStart = 1000;
constexpr std::int64_t kChildEnd = (3 << 20) + 777;

// The child: a rescue of kChildStart .. kChildEnd of the source into the destination (two names in the
// variable, a newline between them), its map saved every 10 ms, killed by the test on the way.
int RunRescueChild(const QByteArray& names)
{
    const QList<QByteArray> parts = names.split('\n');
    if (parts.size() != 2)
        return 2;
    int argc = 1;
    char name[] = "rescue-child";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    StartByte = kChildStart;
    EndByte = kChildEnd;
    MapSaveInterval() = std::chrono::milliseconds(10);
    std::puts("ready");
    std::fflush(stdout);
    RunGuarded([&] { ExtractBytes(QFile::decodeName(parts[0]), QFile::decodeName(parts[1])); });
    if (!dialogs.shown.isEmpty())
        return 3;
    std::puts("done");
    std::fflush(stdout);
    return 0;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The map at path, or an empty map with its reason.
MapContent MapAt(const QString& path, QString* reason = nullptr)
{
    MapContent content;
    MapReadError error;
    if (!ReadMapFile(path, content, error) && reason)
        *reason = error.Text();
    return content;
}

// The areas of a map as "pos size status" text, for readable failures.
QString AreasText(const RescueMap& map)
{
    QStringList lines;
    for (const MapArea& area : map.Areas())
        lines << QStringLiteral("%1+%2%3").arg(area.pos).arg(area.size).arg(QChar(char(area.status)));
    return lines.join(u' ');
}

constexpr StatusSet kTried{AreaStatus::NotTrimmed, AreaStatus::NotScraped, AreaStatus::BadSector, AreaStatus::Rescued};

}  // namespace

class tst_ExtractRescue : public QObject {
    Q_OBJECT
    AppFixture app;
    std::unique_ptr<FaultyMedium> medium;   // unmounted after the windows go

    void CopyStored(const QString& source, const QString& destination, qint64 start, qint64 end)
    {
        StoreExtraction(source, destination, start, end);
        Form3->Extract1->trigger();
    }

    // A rescue cut at mid: the destination holds the source's bytes start .. mid - 1 (with the block at
    // bad filled), its map says them rescued (bad not trimmed) and the rest not tried, as a rescue
    // killed there leaves them.
    void CutRescue(const QString& source, const QByteArray& bytes, std::int64_t start, std::int64_t end, std::int64_t mid,
                   std::int64_t bad = -1)
    {
        QByteArray done = bytes.mid(start, mid - start);
        MapContent content{RescueMap(end), {mid, MapPhase::Copying, 1}};
        content.map.Set(start, mid - start, AreaStatus::Rescued);
        if (bad >= 0) {
            done.replace(bad - start, 32768, QByteArray(32768, '0'));
            content.map.Set(bad, 32768, AreaStatus::NotTrimmed);
        }
        QVERIFY(WriteAll(app.Path("out.bin"), done));
        const QByteArray text =
            MapText(content, {source, app.Path("out.bin"), app.Path("out.bin.map"), start, end, QDateTime::currentDateTime()});
        QVERIFY(WriteAll(app.Path("out.bin.map"), text));
    }

    // The output of a rescue of start .. end (0: the end) that nothing interrupts, with the same faults.
    QByteArray Uninterrupted(const QString& source, std::int64_t start, std::int64_t end, const QString& name = "ref.bin")
    {
        CopyStored(source, app.Path(name), start, end);
        return ReadAll(app.Path(name));
    }

private slots:
    void init()
    {
        app.SetUp();
        Form1->show();
    }
    void cleanup()
    {
        app.TearDown();
        medium.reset();
    }

    // ---- The map while the copy runs ----

    // Every map on disk during the copy is true: what it counts as rescued is the source's bytes in the
    // destination, a block it counts as failed holds "0" characters, and the destination was flushed
    // before it; past the last tried position it says not tried. At the end: the map of the whole copy.
    void mapIsTrueDuringTheCopy()
    {
        const QByteArray bytes = PatternBytes(6 << 20, 7);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString destination = app.Path("out.bin");
        const QString mapName = app.Path("out.bin.map");
        MapSaveInterval() = std::chrono::milliseconds(20);
        FaultySystem system;
        system.FailReads(source, 100000, 1);
        system.FailReads(source, (4 << 20) + 3, 1);
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 1);   // the copy takes long enough for maps between
        QByteArray lastSeen;
        int maps = 0;
        QStringList faults;
        system.BeforeWrite([&](const QString& path, std::int64_t, std::int64_t) {
            if (path != Canonical(destination))
                return;
            const QByteArray text = ReadAll(mapName);
            if (text.isEmpty() || text == lastSeen)
                return;
            lastSeen = text;
            ++maps;
            MapContent content;
            MapReadError error;
            if (!ParseMapText(text, content, error)) {
                faults << error.Text();
                return;
            }
            const QByteArray out = ReadAll(destination);
            if (content.map.Extent() != bytes.size() || content.position.phase != MapPhase::Copying)
                faults << QStringLiteral("map %1: extent %2").arg(maps).arg(content.map.Extent());
            if (system.DataSyncs(destination) < maps)
                faults << QStringLiteral("map %1 before the destination was flushed").arg(maps);
            const std::optional<MapArea> last = content.map.Find(kTried, 0, bytes.size(), Direction::Backwards);
            if (last && content.map.Find(StatusSet{AreaStatus::NotTried}, 0, last->End()))
                faults << QStringLiteral("map %1: not tried inside what was tried").arg(maps);
            for (const MapArea& area : content.map.Areas()) {
                if (area.End() > out.size() && area.status != AreaStatus::NotTried)
                    faults << QStringLiteral("map %1 counts bytes past the destination's end").arg(maps);
                else if (area.status == AreaStatus::Rescued && out.mid(area.pos, area.size) != bytes.mid(area.pos, area.size))
                    faults << QStringLiteral("map %1: rescued bytes at %2 not in the destination").arg(maps).arg(area.pos);
                else if (area.status == AreaStatus::NotTrimmed && out.mid(area.pos, area.size) != QByteArray(area.size, '0'))
                    faults << QStringLiteral("map %1: a failed block at %2 without its filler").arg(maps).arg(area.pos);
            }
        });
        CopyStored(source, destination, 0, 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY2(maps >= 3, qPrintable(QString::number(maps)));
        QVERIFY(app.dialogs.shown.isEmpty());
        const MapContent end = MapAt(mapName);
        QCOMPARE(end.map.Areas(),
                 (std::vector<MapArea>{{0, 98304, AreaStatus::Rescued},
                                       {98304, 32768, AreaStatus::NotTrimmed},
                                       {131072, (4 << 20) - 131072, AreaStatus::Rescued},
                                       {4 << 20, 32768, AreaStatus::NotTrimmed},
                                       {(4 << 20) + 32768, bytes.size() - (4 << 20) - 32768, AreaStatus::Rescued}}));
        QCOMPARE(end.position, (MapPosition{0, MapPhase::Trimming, 1}));
        // Its heading names both files and gives the ddrescue command for exactly this range.
        const QByteArray text = ReadAll(mapName);
        QVERIFY(text.contains("# Source: " + QFile::encodeName(source) + "\n"));
        QVERIFY(text.contains("# To go on with GNU ddrescue: ddrescue -i 0x00000000 -s 0x00600000 -o 0 " +
                              QFile::encodeName(source) + ' ' + QFile::encodeName(destination) + ' ' +
                              QFile::encodeName(mapName) + "\n"));
        QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + mapName);
        // The live map a window shows is the same, and nothing is read now.
        QVERIFY(CurrentRescueMap());
        QCOMPARE(*CurrentRescueMap(), end.map);
        QCOMPARE(RescueReadingNow(), std::int64_t(-1));
    }

    // With the program's own interval the map waits 5 seconds of copying: a copy of about a second
    // writes it at its end only.
    void mapWaitsFiveSeconds()
    {
        const QByteArray bytes = PatternBytes(1 << 20, 7);
        const QString source = app.WriteFile("src.bin", bytes);
        FaultySystem system;
        system.FailReads(source, 100000, 1);
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 25);
        int writesWithAMap = 0, writes = 0;
        system.BeforeWrite([&](const QString& path, std::int64_t, std::int64_t) {
            if (path == Canonical(app.Path("out.bin"))) {
                ++writes;
                writesWithAMap += QFileInfo::exists(app.Path("out.bin.map"));
            }
        });
        QElapsedTimer clock;
        clock.start();
        CopyStored(source, app.Path("out.bin"), 0, 0);
        if (clock.elapsed() >= 4500)
            QSKIP("the copy took too long here to tell");
        QVERIFY(writes >= 30);
        QCOMPARE(writesWithAMap, 0);
        QCOMPARE(system.DataSyncs(app.Path("out.bin")), 1);   // the end's save
        QVERIFY(app.Exists("out.bin.map"));
    }

    // While a copy runs the live map and the position read now are there for a window to show.
    void liveMapDuringTheCopy()
    {
        const QByteArray bytes = PatternBytes(2 << 20, 3);
        const QString source = app.WriteFile("src.bin", bytes);
        QVERIFY(!CurrentRescueMap());
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 1);
        std::int64_t seenAt = -1, rescuedThen = -1;
        QTimer::singleShot(30, [&] {
            seenAt = RescueReadingNow();
            if (const RescueMap* map = CurrentRescueMap())
                rescuedThen = map->Total(AreaStatus::Rescued);
        });
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY2(seenAt > 0 && seenAt < bytes.size(), qPrintable(QString::number(seenAt)));
        QVERIFY2(rescuedThen > 0 && rescuedThen <= seenAt, qPrintable(QStringLiteral("%1 %2").arg(rescuedThen).arg(seenAt)));
        QCOMPARE(CurrentRescueMap()->Total(AreaStatus::Rescued), std::int64_t(bytes.size()));
    }

    // ---- Killed and resumed ----

    // The rescue killed (SIGKILL) at random moments in a child program, many times, then resumed here
    // through the window: the destination is byte for byte what an uninterrupted rescue gives, the map
    // the same, and the resume reads no area the map left by the killed rescue counts as tried.
    void killedRescueIsResumed()
    {
        medium = std::make_unique<FaultyMedium>();
        medium->ServePattern("disk.img", 4 << 20, 11);
        for (const std::int64_t at : {std::int64_t(5000), std::int64_t(700000), std::int64_t(2100000)})
            medium->AddBadArea({"disk.img", at, 512, kFailsForEver, 2});
        medium->AddBadArea({"disk.img", 1500000, 200000, kFailsForEver, 2});
        TESSEVO_MOUNT_OR_SKIP(*medium);
        const QString source = medium->Path("disk.img");
        const QByteArray reference = Uninterrupted(source, kChildStart, kChildEnd);
        const MapContent referenceMap = MapAt(app.Path("ref.bin.map"));
        QCOMPARE(reference.size(), kChildEnd - kChildStart);

        auto startChild = [&](const QString& destination) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildVariable), source + u'\n' + destination);
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(), QStringList());
            if (!child->waitForStarted(10000) || !child->waitForReadyRead(20000) || !child->readLine().startsWith("ready"))
                return std::unique_ptr<QProcess>();
            return child;
        };
        QElapsedTimer clock;
        std::unique_ptr<QProcess> child = startChild(app.Path("timing.bin"));
        QVERIFY(child);
        clock.start();
        QVERIFY(child->waitForFinished(60000));
        const qint64 rescuing = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(ReadAll(app.Path("timing.bin")) == reference);

        const std::uint64_t seed = SettingFromEnvironment("TESSEVO_RANDOM_SEED", 0x4E5C0E);
        const int runs = int(SettingFromEnvironment("TESSEVO_RESCUE_KILLS", 20));
        qInfo("seed 0x%llx, %d runs, an uninterrupted rescue takes %lld µs", static_cast<unsigned long long>(seed), runs,
              static_cast<long long>(rescuing));
        std::mt19937_64 rng(seed);
        int resumed = 0;
        for (int run = 0; run < runs; ++run) {
            const QString folder = app.Path(QStringLiteral("run%1").arg(run));
            QVERIFY(QDir().mkpath(folder));
            const QString destination = folder + QStringLiteral("/out.bin");
            child = startChild(destination);
            QVERIFY2(child, qPrintable(QStringLiteral("run %1: the child did not start").arg(run)));
            const qint64 wait = std::uniform_int_distribution<qint64>(0, rescuing)(rng);
            ::usleep(useconds_t(wait));
            ::kill(pid_t(child->processId()), SIGKILL);
            QVERIFY(child->waitForFinished(20000));
            const QString where = QStringLiteral("run %1, killed after %2 µs").arg(run).arg(wait);

            const bool hasMap = QFileInfo::exists(destination + ".map");
            const MapContent left = MapAt(destination + ".map");
            app.dialogs.Clear();
            if (hasMap)
                app.dialogs.AnswerConfirm(true);
            medium->ForgetReads();
            CopyStored(source, destination, kChildStart, kChildEnd);
            QVERIFY2(app.dialogs.Messages().isEmpty() && app.dialogs.Errors().isEmpty(),
                     qPrintable(where + ": " + app.dialogs.Messages().join(u'|') + app.dialogs.Errors().join(u'|')));
            QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), hasMap ? 1 : 0);
            QVERIFY2(ReadAll(destination) == reference, qPrintable(where + ": not what an uninterrupted rescue gives"));
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                     (QStringList{"out.bin", "out.bin.map"}));   // a save cut in the middle left nothing
            QVERIFY2(MapAt(destination + ".map").map == referenceMap.map, qPrintable(where + ": " + AreasText(MapAt(destination + ".map").map)));
            if (!hasMap)
                continue;
            ++resumed;
            for (const MediumRead& read : medium->Reads()) {
                if (read.file != "disk.img")
                    continue;
                const std::optional<MapArea> tried = left.map.Find(kTried, read.offset, read.offset + read.size);
                QVERIFY2(!tried, qPrintable(QStringLiteral("%1: read %2+%3 again (tried: %4+%5)")
                                                .arg(where).arg(read.offset).arg(read.size)
                                                .arg(tried ? tried->pos : 0).arg(tried ? tried->size : 0)));
            }
        }
        QVERIFY2(resumed >= runs / 3, qPrintable(QStringLiteral("only %1 runs left a map").arg(resumed)));
    }

    // A loop device over the damaged medium stands for a failing disk: a first pass with Skip ahead
    // leaves the bad zone's skipped areas not tried; a resumed copy reads only those (each read of the
    // medium lands in an area the first map left not tried), and every byte outside the damage is
    // rescued.
    void loopDeviceOverTheDamagedMedium()
    {
        medium = std::make_unique<FaultyMedium>();
        constexpr std::int64_t kSize = 4 << 20, kZone = 1 << 20, kZoneLength = 1 << 20, kSector = (3 << 20) + 512;
        medium->ServePattern("disk.img", kSize, 21);
        medium->AddBadArea({"disk.img", kZone, kZoneLength, kFailsForEver, 1});
        medium->AddBadArea({"disk.img", kSector, 512, kFailsForEver, 1});
        TESSEVO_MOUNT_OR_SKIP(*medium);
        const LoopDevice loop(medium->Path("disk.img"));
        if (!loop.Attached())
            QSKIP(qPrintable(loop.Refusal()));
        Form3->Skipahead1->setChecked(true);
        CopyStored(loop.Device(), app.Path("out.bin"), 0, 0);
        QVERIFY2(app.dialogs.shown.isEmpty(), qPrintable(app.dialogs.Messages().join(u'|') + app.dialogs.Errors().join(u'|')));
        const MapContent first = MapAt(app.Path("out.bin.map"));
        QCOMPARE(first.map.Extent(), kSize);
        QVERIFY2(first.map.Total(AreaStatus::NotTried) > 0, qPrintable(AreasText(first.map)));

        Form3->Skipahead1->setChecked(false);
        medium->ForgetReads();
        app.dialogs.AnswerConfirm(true);
        CopyStored(loop.Device(), app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        int reads = 0;
        for (const MediumRead& read : medium->Reads()) {
            if (read.file != "disk.img")
                continue;
            ++reads;
            const MapArea area = first.map.AreaAt(read.offset);
            QVERIFY2(area.status == AreaStatus::NotTried && read.offset + read.size <= area.End(),
                     qPrintable(QStringLiteral("read %1+%2 in %3").arg(read.offset).arg(read.size).arg(AreasText(first.map))));
        }
        QVERIFY(reads > 0);
        const MapContent second = MapAt(app.Path("out.bin.map"));
        QCOMPARE(second.map.Total(AreaStatus::NotTried), std::int64_t(0));
        QByteArray expected = FaultyMedium::PatternBytes(21, 0, kSize);
        expected.replace(kZone, kZoneLength, QByteArray(kZoneLength, '0'));
        expected.replace(kSector / 32768 * 32768, 32768, QByteArray(32768, '0'));
        QVERIFY(ReadAll(app.Path("out.bin")) == expected);
        QCOMPARE(second.map.Total(AreaStatus::Rescued), kSize - kZoneLength - 32768);
    }

    // ---- The question ----

    // "OK" reads only what the map says was never tried, in place; "Annuler" copies afresh. Both give
    // what an uninterrupted rescue gives.
    void resumeQuestion_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK: goes on from the map") << true;
        QTest::newRow("Annuler: a fresh copy") << false;
    }
    void resumeQuestion()
    {
        QFETCH(bool, ok);
        const QByteArray bytes = PatternBytes(3 << 20, 5);
        const QString source = app.WriteFile("src.bin", bytes);
        constexpr std::int64_t kStart = 4096, kMid = kStart + 40 * 32768, kBad = kStart + 5 * 32768;
        FaultySystem system;
        system.FailReads(source, kBad + 10, 1);
        system.FailReads(source, 2500000, 1);
        const QByteArray reference = Uninterrupted(source, kStart, 0);
        CutRescue(source, bytes, kStart, bytes.size(), kMid, kBad);
        app.dialogs.Clear();
        app.dialogs.AnswerConfirm(ok);
        ReadRecorder reads;
        const std::int64_t writtenBefore = system.WrittenBytes(app.Path("out.bin"));
        CopyStored(source, app.Path("out.bin"), kStart, 0);

        const QList<ShownBox> asked = app.dialogs.OfKind(ShownBox::Kind::Confirm);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].caption, QString("Confirmation"));
        QCOMPARE(asked[0].buttons, (QStringList{"OK", "Annuler"}));
        QVERIFY2(asked[0].text.startsWith("Reprendre le sauvetage dans " + app.Path("out.bin")), qPrintable(asked[0].text));
        const std::int64_t notTried = bytes.size() - kMid;
        QVERIFY2(asked[0].text.contains(QString::number(notTried + 32768) + " octets à sauver"), qPrintable(asked[0].text));
        QVERIFY(asked[0].text.contains(QString::number(notTried) + " octets jamais lus"));
        QVERIFY(app.dialogs.Messages().isEmpty() && app.dialogs.Errors().isEmpty());
        QVERIFY(ReadAll(app.Path("out.bin")) == reference);
        QCOMPARE(MapAt(app.Path("out.bin.map")).map, MapAt(app.Path("ref.bin.map")).map);
        std::int64_t firstRead = bytes.size();
        for (const RecordedRead& read : reads.Reads())
            if (read.path == Canonical(source))
                firstRead = std::min(firstRead, read.offset);
        QCOMPARE(firstRead, ok ? kMid : kStart);
        // In place: the resumed copy writes only what it reads; the fresh one the whole range.
        QCOMPARE(system.WrittenBytes(app.Path("out.bin")) - writtenBefore, ok ? notTried : bytes.size() - kStart);
        QCOMPARE(Form3->Edit11->text(), QString::number(bytes.size() - kStart));
        QCOMPARE(Form3->Edit13->text(), QString("65536"));
    }

    // A map whose every position was tried already: OK reads nothing and keeps the map.
    void resumeWithNothingLeftToRead()
    {
        const QByteArray bytes = PatternBytes(300000, 5);
        const QString source = app.WriteFile("src.bin", bytes);
        CutRescue(source, bytes, 0, bytes.size(), bytes.size(), 65536);
        const QByteArray before = ReadAll(app.Path("out.bin"));
        app.dialogs.AnswerConfirm(true);
        ReadRecorder reads;
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(ReadAll(app.Path("out.bin")) == before);
        for (const RecordedRead& read : reads.Reads())
            QVERIFY(read.path != Canonical(source));
        QCOMPARE(MapAt(app.Path("out.bin.map")).map.Total(AreaStatus::NotTrimmed), std::int64_t(32768));
        QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + app.Path("out.bin.map"));
    }

    // ---- Maps and destinations tampered with between two runs ----

    // A map that cannot be taken is named in a box and left as it is; the copy goes on afresh, without
    // a map of its own at that name.
    void tamperedMapOrDestination_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");   // a part of the box's text
        QTest::newRow("map cut in a line") << "map cut" << "ligne";
        QTest::newRow("map grown") << "map grown" << "autre taille";
        QTest::newRow("map replaced by garbage") << "map garbage" << "ce n'est pas une carte";
        QTest::newRow("map of another size") << "map other size" << "autre taille";
        QTest::newRow("map of another source") << "map other source" << "autre source";
        QTest::newRow("map is a link") << "map link" << "un lien symbolique porte ce nom";
        QTest::newRow("map is a folder") << "map folder" << "un dossier porte ce nom";
        QTest::newRow("destination cut") << "destination cut" << "plus courte";
        QTest::newRow("destination grown") << "destination grown" << "plus longue";
        QTest::newRow("destination replaced by a link") << "destination link" << "plus un fichier ordinaire";
    }
    void tamperedMapOrDestination()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        const QByteArray bytes = PatternBytes(400000, 9);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString mapName = app.Path("out.bin.map");
        FaultySystem system;
        system.FailReads(source, 300000, 1);
        const QByteArray reference = Uninterrupted(source, 0, 0);
        CutRescue(source, bytes, 0, bytes.size(), 200000);
        QByteArray map = ReadAll(mapName);
        if (change == "map cut")
            map.chop(5);
        else if (change == "map grown")
            map += "0x00061A80  0x00001000  +\n";
        else if (change == "map garbage")
            map = QByteArray("# nothing\n\n");
        else if (change == "map other size")
            map.replace("0x00030D40  0x00030D40  ?", "0x00030D40  0x00030D41  ?");
        else if (change == "map other source")
            map.replace(QFile::encodeName(source), QFile::encodeName(app.Path("other.bin")));
        if (change.startsWith("map") && change != "map link" && change != "map folder")
            QVERIFY(WriteAll(mapName, map));
        if (change == "map link") {
            QVERIFY(QFile::rename(mapName, app.Path("kept.map")));
            QVERIFY(QFile::link(app.Path("kept.map"), mapName));
        } else if (change == "map folder") {
            QVERIFY(QFile::remove(mapName));
            QVERIFY(QDir().mkdir(mapName));
        } else if (change == "destination cut") {
            QVERIFY(QFile::resize(app.Path("out.bin"), 100000));
        } else if (change == "destination grown") {
            QVERIFY(QFile::resize(app.Path("out.bin"), bytes.size() + 1));
        } else if (change == "destination link") {
            QVERIFY(QFile::rename(app.Path("out.bin"), app.Path("elsewhere.bin")));
            QVERIFY(QFile::link(app.Path("elsewhere.bin"), app.Path("out.bin")));
        }
        const QFileInfo mapBefore(mapName);
        const QByteArray mapTextBefore = mapBefore.isFile() ? ReadAll(mapName) : QByteArray();
        app.dialogs.Clear();
        CopyStored(source, app.Path("out.bin"), 0, 0);

        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Confirm).isEmpty());
        const QStringList messages = app.dialogs.Messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("La carte " + mapName + " n'est pas reprise : ") && messages[0].contains(reason),
                 qPrintable(messages[0]));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(ReadAll(app.Path("out.bin")) == reference);
        // Left as it was.
        const QFileInfo mapAfter(mapName);
        QCOMPARE(mapAfter.isSymLink(), mapBefore.isSymLink());
        QCOMPARE(mapAfter.isDir(), mapBefore.isDir());
        if (mapBefore.isFile())
            QCOMPARE(ReadAll(mapName), mapTextBefore);
        QVERIFY2(Form3->Edit2->text().startsWith("Carte des blocs illisibles non écrite ("), qPrintable(Form3->Edit2->text()));
        QCOMPARE(QDir(app.Folder().Root()).entryList({".out.bin.map.tmp*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The map is one of this source when it names it, however the name is quoted in the map or spelled
    // now: the rescue goes on from it.
    void mapOfTheSameSource_data()
    {
        QTest::addColumn<QString>("sourceName");   // the source's name in the folder
        QTest::addColumn<QString>("mapNames");     // how the map names it: "same", "link"
        QTest::newRow("a plain name") << "src.bin" << "same";
        QTest::newRow("a name with blanks and quotes") << "my 'old' disk.img" << "same";
        QTest::newRow("the map names a link to the source") << "src.bin" << "link";
    }
    void mapOfTheSameSource()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, mapNames);
        const QByteArray bytes = PatternBytes(300000, 3);
        const QString source = app.WriteFile(sourceName, bytes);
        QString named = source;
        if (mapNames == "link") {
            named = app.Path("link.bin");
            QVERIFY(QFile::link(source, named));
        }
        CutRescue(named, bytes, 0, bytes.size(), 32768 * 4);
        app.dialogs.AnswerConfirm(true);
        ReadRecorder reads;
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(ReadAll(app.Path("out.bin")) == bytes);
        for (const RecordedRead& read : reads.Reads())
            if (read.path == Canonical(source))
                QVERIFY(read.offset >= 32768 * 4);
    }

    // A map as ddrescue leaves one (no source named; its last failed area never written, so its copy
    // ends before it) is taken: the copy holds every byte the map counts as rescued.
    void mapOfDdrescuesOwnWithItsCopyShort()
    {
        const QByteArray bytes = PatternBytes(400000, 8);
        const QString source = app.WriteFile("src.bin", bytes);
        QVERIFY(WriteAll(app.Path("out.bin"), bytes.left(100000)));
        QVERIFY(WriteAll(app.Path("out.bin.map"), "# Mapfile. Created by GNU ddrescue version 1.27\n"
                                                  "0x000186A0     ?               1\n"
                                                  "0x00000000  0x000186A0  +\n"
                                                  "0x000186A0  0x00002000  -\n"
                                                  "0x0001A6A0  0x000473E0  ?\n"));
        QCOMPARE(MapAt(app.Path("out.bin.map")).map.Extent(), std::int64_t(bytes.size()));
        app.dialogs.AnswerConfirm(true);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(app.dialogs.Messages().isEmpty());
        const QByteArray out = ReadAll(app.Path("out.bin"));
        QCOMPARE(out.size(), bytes.size());
        QVERIFY(out.left(100000) == bytes.left(100000));
        QVERIFY(out.mid(0x1A6A0) == bytes.mid(0x1A6A0));
        QCOMPARE(MapAt(app.Path("out.bin.map")).map.Total(AreaStatus::BadSector), std::int64_t(0x2000));
    }

    // A map of the same range beside a destination that is gone is stale: a fresh copy removes it, and
    // its own map (or none when every byte was read) takes its place.
    void staleMapIsRemoved()
    {
        const QByteArray bytes = PatternBytes(200000, 2);
        const QString source = app.WriteFile("src.bin", bytes);
        CutRescue(source, bytes, 0, bytes.size(), 100000, 32768);
        QVERIFY(QFile::remove(app.Path("out.bin")));
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(!app.Exists("out.bin.map"));
        QVERIFY(ReadAll(app.Path("out.bin")) == bytes);
        QVERIFY(Form3->Edit2->text().isEmpty());
    }

    // The temporary files of a save killed in the middle go at the next copy's start; other names stay.
    void leftOverTemporaryMapsGo()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100000, 1));
        app.WriteFile(".out.bin.map.tmpAb12Cd", "0 ? 1\n");
        app.WriteFile(".out.bin.map.tmp123456", "");
        app.WriteFile(".out.bin.map.tmpABC", "not ours");
        app.WriteFile(".other.map.tmpAb12Cd", "another map's");
        FaultySystem system;
        system.FailReads(source, 50000, 1);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(QDir(app.Folder().Root()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{".other.map.tmpAb12Cd", ".out.bin.map.tmpABC", "out.bin", "out.bin.map", "src.bin"}));
    }

    // ---- Where no map goes ----

    // No map beside a destination that is not a plain file: /dev/null, a link to it.
    void noMapBesideWhatIsNotAFile_data()
    {
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("/dev/null") << false;
        QTest::newRow("a link to /dev/null") << true;
    }
    void noMapBesideWhatIsNotAFile()
    {
        QFETCH(bool, throughALink);
        const QString source = app.WriteFile("src.bin", PatternBytes(100000, 1));
        QString destination = QStringLiteral("/dev/null");
        if (throughALink) {
            destination = app.Path("null");
            QVERIFY(QFile::link("/dev/null", destination));
        }
        const bool wasThere = QFileInfo::exists(destination + ".map");
        {
            FaultySystem system;
            system.FailReads(source, 50000, 1);
            CopyStored(source, destination, 0, 0);
            QCOMPARE(system.OpenFiles(), 0);
        }
        const bool made = !wasThere && QFileInfo::exists(destination + ".map");
        if (made)
            QFile::remove(destination + ".map");
        QVERIFY(!made);
        QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QVERIFY(Form3->Edit2->text().isEmpty());
    }

    // A map that cannot be written leaves nothing at its name (no empty map, no temporary file) and its
    // line names the real cause; the copy itself is whole.
    void mapThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk") << "full" << "Disque plein";
        QTest::newRow("the medium fails the flush") << "sync" << "Erreur du support (E/S)";
        QTest::newRow("the destination's flush fails") << "destination sync" << "destination non écrite sur le disque";
        QTest::newRow("a folder no one may write") << "open" << "Accès au fichier refusé";
    }
    void mapThatCannotBeWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        const QByteArray bytes = PatternBytes(100000, 4);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString mapName = app.Path("out.bin.map");
        FaultySystem system;
        system.FailReads(source, 40000, 1);
        if (fault == "full")
            system.DiskFullAt(mapName, 20);
        else if (fault == "sync")
            system.FailSync(mapName, EIO);
        else if (fault == "destination sync")
            system.FailSync(app.Path("out.bin"), EIO);
        else
            system.FailOpen(mapName, EACCES);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(ReadAll(app.Path("out.bin")) == WithFilled(bytes, 32768));
        const QString line = Form3->Edit2->text();
        QVERIFY2(line.startsWith("Carte des blocs illisibles non écrite (" + cause) && line.endsWith(") : " + mapName),
                 qPrintable(line));
        QCOMPARE(QDir(app.Folder().Root()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{"out.bin", "src.bin"}));
    }

    // ---- A failing copy ----

    // A copy that meets a full disk closes both files before its box, keeps its map of what it wrote,
    // and a later "Extract!" goes on from there once there is room.
    void failingCopyClosesItsFilesAndKeepsItsMap()
    {
        const QByteArray bytes = PatternBytes(300000, 6);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString destination = app.Path("out.bin");
        {
            FaultySystem system;
            system.DiskFullAt(destination, 150000);
            CopyStored(source, destination, 0, 0);
            QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 112."});
            QVERIFY(!fromf.IsOpen());
            QVERIFY(!tof.IsOpen());
            QCOMPARE(system.OpenFiles(), 0);
        }
        const MapContent kept = MapAt(app.Path("out.bin.map"));
        // What was written counts as rescued, the part of a block that fitted included.
        QCOMPARE(kept.map.Total(AreaStatus::Rescued), std::int64_t(150000));
        QCOMPARE(kept.map.Total(AreaStatus::NotTried), std::int64_t(bytes.size() - 150000));
        app.dialogs.Clear();
        app.dialogs.AnswerConfirm(true);
        CopyStored(source, destination, 0, 0);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(ReadAll(destination) == bytes);
        QVERIFY(!app.Exists("out.bin.map"));   // every byte read now
    }

    // A close of the copy that reports a lost write (as a network file system does) is an error: the
    // map saved on the way stays, though every byte was read.
    void closeThatReportsALostWriteKeepsTheMap()
    {
        const QByteArray bytes = PatternBytes(300000, 6);
        const QString source = app.WriteFile("src.bin", bytes);
        MapSaveInterval() = std::chrono::milliseconds(0);   // saved after every block
        FaultySystem system;
        system.FailClose(app.Path("out.bin"), EIO);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY(app.Exists("out.bin.map"));
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(system.OpenFiles(), 0);
    }

    // ---- Skip ahead ----

    // Over a bad zone, Skip ahead makes fewer failed reads: the skipped bytes are filled with "0",
    // counted as filled and left not tried in the map; without it every block of the zone fails.
    void skipAheadOverABadZone_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void skipAheadOverABadZone()
    {
        QFETCH(bool, skip);
        const QByteArray bytes = PatternBytes(8 << 20, 8);
        const QString source = app.WriteFile("src.bin", bytes);
        constexpr std::int64_t kZone = 3 << 20, kZoneLength = 1 << 20;
        FaultySystem system;
        system.FailReads(source, kZone, kZoneLength);
        Form3->Skipahead1->setChecked(skip);
        QCOMPARE(SkipAheadOn(), skip);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        const MapContent map = MapAt(app.Path("out.bin.map"));
        const QByteArray out = ReadAll(app.Path("out.bin"));
        QCOMPARE(out.size(), bytes.size());
        const std::int64_t failed = map.map.Total(AreaStatus::NotTrimmed);
        const std::int64_t skipped = map.map.Total(AreaStatus::NotTried);
        QCOMPARE(Form3->Edit13->text(), QString::number(failed + skipped));
        QCOMPARE(failed + skipped + map.map.Total(AreaStatus::Rescued), std::int64_t(bytes.size()));
        QVERIFY(failed >= kZoneLength / 32768 || skip);
        // Everything outside the zone is read; every byte not rescued holds the filler.
        for (const MapArea& area : map.map.Areas()) {
            if (area.status == AreaStatus::Rescued)
                QVERIFY(out.mid(area.pos, area.size) == bytes.mid(area.pos, area.size));
            else
                QVERIFY(out.mid(area.pos, area.size) == QByteArray(area.size, '0'));
            if (area.status != AreaStatus::Rescued)
                QVERIFY2(area.pos >= kZone && area.End() <= kZone + kZoneLength + (skip ? 65536 : 0),
                         qPrintable(AreasText(map.map)));
        }
        if (skip) {
            // Each failure costs its block and a skip of up to 64 KiB (the bound for a range of 8 MiB):
            // about 11 failed reads for the zone instead of 32, and those of the runs that met it.
            QVERIFY2(system.FailedReads() <= 16, qPrintable(QString::number(system.FailedReads())));
            QVERIFY(skipped > 0);
            QVERIFY2(map.map.AreaCount() >= 4, qPrintable(AreasText(map.map)));
        } else {
            QVERIFY(system.FailedReads() >= kZoneLength / 32768);
            QCOMPARE(skipped, std::int64_t(0));
            QCOMPARE(failed, kZoneLength);
        }
    }

    // ---- GNU ddrescue ----

    // A rescue ddrescue began (-i -s -o 0, its first copying pass only, which skips ahead after an error
    // and leaves areas not tried) is finished here: the box asks,
    // the resumed copy reads only what ddrescue never tried, and ddrescue's failed areas stay for the
    // retry.
    void finishesWhatDdrescueBegan()
    {
        if (QStandardPaths::findExecutable("ddrescue").isEmpty())
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        const QByteArray bytes = PatternBytes(2 << 20, 12);
        const QString source = app.WriteFile("src.bin", bytes);
        constexpr std::int64_t kStart = 0x10000, kEnd = 0x1F0000;
        // ddrescue's own test mode stands for the damage: two bad sectors.
        QVERIFY(WriteAll(app.Path("damage.map"), "0 + 1\n0 0x40000 +\n0x40000 0x200 -\n0x40200 0x100000 +\n"
                                                 "0x140200 0x200 -\n0x140400 0xBFC00 +\n"));
        QProcess ddrescue;
        ddrescue.start("ddrescue", {"-q", "-n", "-N", "--cpass=1", "-H", app.Path("damage.map"), "-i", "0x10000", "-s", "0x1E0000",
                                    "-o", "0", source, app.Path("out.bin"), app.Path("out.bin.map")});
        QVERIFY(ddrescue.waitForFinished(60000));
        const MapContent left = MapAt(app.Path("out.bin.map"));
        QVERIFY2(left.map.Total(StatusSet{AreaStatus::NotTried}, kStart, kEnd) > 0, qPrintable(AreasText(left.map)));
        QVERIFY2(left.map.Total(kNotRescued, kStart, kEnd) > left.map.Total(StatusSet{AreaStatus::NotTried}, kStart, kEnd),
                 qPrintable(AreasText(left.map)));

        FaultySystem system;
        system.FailReads(source, 0x40000, 0x200);
        system.FailReads(source, 0x140200, 0x200);
        ReadRecorder reads;
        app.dialogs.AnswerConfirm(true);
        CopyStored(source, app.Path("out.bin"), kStart, kEnd);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY2(app.dialogs.Messages().isEmpty(), qPrintable(app.dialogs.Messages().join(u'|')));
        for (const RecordedRead& read : reads.Reads()) {
            if (read.path == Canonical(source))
                QVERIFY(!left.map.Find(kTried, read.offset, read.offset + read.count));
        }
        const MapContent after = MapAt(app.Path("out.bin.map"));
        QCOMPARE(after.map.Total(StatusSet{AreaStatus::NotTried}, kStart, kEnd), std::int64_t(0));
        const QByteArray out = ReadAll(app.Path("out.bin"));
        for (const MapArea& area : after.map.AreasIn(StatusSet{AreaStatus::Rescued}, kStart, kEnd))
            QVERIFY(out.mid(area.pos - kStart, area.size) == bytes.mid(area.pos, area.size));
        // ddrescue's failed areas are still there for the retry.
        for (const MapArea& area : left.map.AreasIn(kNotRescued, kStart, kEnd))
            if (area.status != AreaStatus::NotTried)
                QVERIFY(after.map.Find(StatusSet{area.status}, area.pos, area.End()));
    }

    // A map ddrescue wrote for a copy at another place (-i alone puts the copy's bytes at the input
    // position) is not one of this copy: named in a box, left as it is.
    void ddrescuesCopyAtAnotherPlaceIsNotTaken()
    {
        if (QStandardPaths::findExecutable("ddrescue").isEmpty())
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        const QByteArray bytes = PatternBytes(1 << 20, 12);
        const QString source = app.WriteFile("src.bin", bytes);
        QVERIFY(WriteAll(app.Path("damage.map"), "0 + 1\n0 0x40000 +\n0x40000 0x200 -\n0x40200 0xBFE00 +\n"));
        QProcess ddrescue;
        ddrescue.start("ddrescue", {"-q", "-n", "-N", "--cpass=1", "-H", app.Path("damage.map"), "-i", "0x1000", "-s",
                                    "0x60000", source, app.Path("out.bin"), app.Path("out.bin.map")});
        QVERIFY(ddrescue.waitForFinished(60000));
        const QByteArray left = ReadAll(app.Path("out.bin.map"));
        CopyStored(source, app.Path("out.bin"), 0x1000, 0x61000);
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Confirm).isEmpty());
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY2(app.dialogs.Messages()[0].contains("la copie de ddrescue commence à la position 0 de la source, non à 4096"),
                 qPrintable(app.dialogs.Messages()[0]));
        QCOMPARE(ReadAll(app.Path("out.bin.map")), left);
        QVERIFY(ReadAll(app.Path("out.bin")) == bytes.mid(0x1000, 0x60000));
    }

    // The other way: a rescue made here (with Skip ahead, so not tried areas lie among the failed
    // blocks) and cut short (the main window closed in the middle) is finished by ddrescue run as the
    // map's line says, on the source once it reads: the destination is the range whole, at its size.
    void ddrescueFinishesWhatWeBegan()
    {
        if (QStandardPaths::findExecutable("ddrescue").isEmpty() || QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("ddrescue is not installed here (Debian package gddrescue)");
        const QByteArray bytes = PatternBytes(6 << 20, 13);
        const QString source = app.WriteFile("src.bin", bytes);
        constexpr std::int64_t kStart = 5000, kEnd = (6 << 20) - 7000, kCut = 4 << 20;
        {
            FaultySystem system;
            system.FailReads(source, 1 << 20, 300000);
            system.FailReads(source, 2500000, 1);
            ReadRecorder slow;
            slow.SlowDown(source, 0, bytes.size(), 1);
            Form3->Skipahead1->setChecked(true);
            QTimer cut;
            QObject::connect(&cut, &QTimer::timeout, [&] {
                if (RescueReadingNow() > kCut)
                    Form1->close();
            });
            cut.start(2);
            CopyStored(source, app.Path("out.bin"), kStart, kEnd);
            QVERIFY(ApplicationTerminated());
        }
        const QByteArray text = ReadAll(app.Path("out.bin.map"));
        const MapContent ours = MapAt(app.Path("out.bin.map"));
        QVERIFY2(ours.map.Total(StatusSet{AreaStatus::NotTried}, kStart, (2 << 20)) > 0, qPrintable(AreasText(ours.map)));
        QVERIFY2(ours.map.Total(StatusSet{AreaStatus::NotTried}, kCut + (1 << 20), kEnd) == kEnd - kCut - (1 << 20),
                 qPrintable(AreasText(ours.map)));
        QVERIFY(ours.map.Total(AreaStatus::NotTrimmed) > 0);
        QVERIFY(ReadAll(app.Path("out.bin")).size() < kEnd - kStart);
        const QRegularExpressionMatch advice = QRegularExpression("# To go on with GNU ddrescue: (.*)\n").match(QString::fromUtf8(text));
        QVERIFY(advice.hasMatch());
        QProcess ddrescue;
        ddrescue.start("bash", {"-c", advice.captured(1) + " -q"});
        QVERIFY(ddrescue.waitForFinished(60000));
        QVERIFY2(ddrescue.exitCode() == 0, qPrintable(QString::fromLocal8Bit(ddrescue.readAllStandardError())));
        QVERIFY(ReadAll(app.Path("out.bin")) == bytes.mid(kStart, kEnd - kStart));
        QCOMPARE(MapAt(app.Path("out.bin.map")).map.Total(kNotRescued, kStart, kEnd), std::int64_t(0));
    }

private:
    static QByteArray WithFilled(QByteArray bytes, std::int64_t block)
    {
        bytes.replace(block, 32768, QByteArray(32768, '0'));
        return bytes;
    }
};

int main(int argc, char** argv)
{
    // The child program a test kills in the middle of its rescue.
    if (const QByteArray names = qgetenv(kChildVariable); !names.isEmpty())
        return RunRescueChild(names);
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ExtractRescue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_extract_rescue.moc"
