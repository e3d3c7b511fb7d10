// "Retry!" of the Extract window after a first pass ("Extract!") that met unreadable blocks: every
// sector that reads is rescued into the destination in place, the sectors still bad keep their filler
// and are exactly the map's bad areas; the counters; the number of passes set in the window; a retry
// stopped by closing a window and done again reads nothing twice that it rescued; maps that are missing
// or do not fit are refused before anything is read; a retry killed at random moments and run again
// leaves a true destination and map. Over the faulty system of the file layer, the FUSE damaged medium
// (sectors that fail their first reads, then read) and a loop device over it.

#include "support/AppFixture.h"
#include "support/FaultyMedium.h"
#include "support/FaultySystem.h"
#include "support/LoopDevice.h"
#include "support/RandomRun.h"
#include "support/ReadRecorder.h"
#include "support/RescueSupport.h"

#include "app/Form1.h"
#include "core/RescueMap.h"
#include "core/RescueMapFile.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/Retry.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <random>
#include <set>

#include <signal.h>

using namespace tessevo;
using namespace tessevo::test;

using Offsets = QList<std::int64_t>;   // offset, length pairs

namespace {

constexpr char kChildFolder[] = "TESSEVO_RETRY_CHILD";

// The sectors (of sectorSize, counted from position 0) that touch any of the ranges, inside start .. end,
// as one map of the range: bad where they lie, rescued elsewhere, not tried before start.
RescueMap ExpectedMap(std::int64_t start, std::int64_t end, const Offsets& bad, std::int64_t sectorSize)
{
    RescueMap map(end);
    map.Set(start, end - start, AreaStatus::Rescued);
    for (qsizetype i = 0; i + 1 < bad.size(); i += 2) {
        const std::int64_t from = std::max(start, bad[i] / sectorSize * sectorSize);
        const std::int64_t to = std::min(end, (bad[i] + bad[i + 1] + sectorSize - 1) / sectorSize * sectorSize);
        map.Set(from, to - from, AreaStatus::BadSector);
    }
    return map;
}

// The same, after a first pass that left the map `before`: what it rescued stays rescued, whatever the
// sectors (its last blocks before the range's end are shorter than a sector).
RescueMap ExpectedMap(const RescueMap& before, std::int64_t start, std::int64_t end, const Offsets& bad,
                      std::int64_t sectorSize)
{
    RescueMap map = ExpectedMap(start, end, bad, sectorSize);
    for (const MapArea& area : before.AreasIn(StatusSet{AreaStatus::Rescued}, start, end))
        map.Set(area.pos, area.size, AreaStatus::Rescued);
    return map;
}

// The destination a rescue of start .. end gives: the source's bytes, "0" where the map is not rescued.
QByteArray ExpectedDestination(const QByteArray& source, std::int64_t start, std::int64_t end, const RescueMap& map)
{
    QByteArray bytes = source.mid(start, end - start);
    for (const MapArea& area : map.AreasIn(kNotRescued, start, end))
        bytes.replace(area.pos - start, area.size, QByteArray(area.size, '0'));
    return bytes;
}

QString ShortText(const RescueMap& map)
{
    QStringList words;
    for (const MapArea& area : map.Areas())
        words << QStringLiteral("%1%2@%3").arg(QChar(char(area.status))).arg(area.size).arg(area.pos);
    return words.join(u' ');
}

// Whether every area the map marks rescued holds the source's bytes in the destination, and every other
// byte of the range the source's or the filler: what a map must say of its destination at any moment.
bool MapIsTrue(const RescueMap& map, const QByteArray& source, const QByteArray& destination, std::int64_t start,
               std::int64_t end, QString& why)
{
    if (destination.size() < end - start) {
        why = QStringLiteral("the destination holds %1 bytes").arg(destination.size());
        return false;
    }
    for (std::int64_t p = start; p < end; ++p) {
        const char got = destination[qsizetype(p - start)];
        const bool rescued = map.AreaAt(p).status == AreaStatus::Rescued;
        if (got != source[qsizetype(p)] && (rescued || got != '0')) {
            why = QStringLiteral("byte %1 (%2)").arg(p).arg(rescued ? "rescued" : "not rescued");
            return false;
        }
    }
    return true;
}

// Checks that no read touched a sector after a read of it had worked: reads are given in order with
// their result (false for a failure).
struct ReadOnce {
    std::int64_t sectorSize = 512;
    std::set<std::int64_t> rescued;
    QString twice;

    void Read(std::int64_t offset, std::int64_t size, bool worked)
    {
        for (std::int64_t s = offset / sectorSize; s * sectorSize < offset + size; ++s) {
            if (rescued.count(s) && twice.isEmpty())
                twice = QStringLiteral("sector at %1 read again by a read of %2 at %3").arg(s * sectorSize).arg(size).arg(offset);
        }
        if (worked)
            for (std::int64_t s = offset / sectorSize; s * sectorSize < offset + size; ++s)
                rescued.insert(s);
    }
    void Rescued(const RescueMap& map)
    {
        for (const MapArea& area : map.AreasIn(StatusSet{AreaStatus::Rescued}, 0, map.Extent()))
            for (std::int64_t s = area.pos / sectorSize; s * sectorSize < area.End(); ++s)
                if ((s + 1) * sectorSize <= area.End() && s * sectorSize >= area.pos)
                    rescued.insert(s);
    }
};

}  // namespace

class tst_Retry : public QObject {
    Q_OBJECT
    AppFixture app;

    // The first pass, as "Extract!" in the window gives it.
    void Extract(const QString& source, const QString& destination, std::int64_t start, std::int64_t end)
    {
        StoreExtraction(source, destination, start, end);
        Form3->ShowInFront();
        Form3->Extract1->trigger();
    }
    void Retry() { Form3->Retry1->trigger(); }
    void SetPasses(int passes)
    {
        app.dialogs.AnswerPrompt(QString::number(passes));
        Form3->Passes1->trigger();
        QCOMPARE(Form3->Passes1Tag, passes);
    }

    void CheckRescue(const QByteArray& source, std::int64_t start, std::int64_t end, const RescueMap& expected,
                     std::int64_t notRescuedBefore)
    {
        const QByteArray output = app.ReadFile("out.bin");
        QCOMPARE(output.size(), end - start);
        const std::optional<MapContent> written = ReadMap(app.Path("out.bin.map"));
        QVERIFY2(output == ExpectedDestination(source, start, end, expected),
                 qPrintable(written ? ShortText(written->map) + " / " + ShortText(expected) : ShortText(expected)));
        const std::int64_t stillBad = expected.Total(kNotRescued, start, end);
        if (stillBad == 0) {
            QVERIFY(!app.Exists("out.bin.map"));
            QCOMPARE(Form3->Edit2->text(), QString());
        } else {
            const std::optional<MapContent> map = ReadMap(app.Path("out.bin.map"));
            QVERIFY(map);
            QCOMPARE(ShortText(map->map), ShortText(expected));
            QCOMPARE(map->position.phase, MapPhase::Finished);
            QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + app.Path("out.bin.map"));
        }
        QCOMPARE(Form3->Edit9->text(), QString::number(notRescuedBefore));
        QCOMPARE(Form3->Edit11->text(), QString::number(notRescuedBefore - stillBad));
        QCOMPARE(Form3->Edit13->text(), QString::number(stillBad));
        QCOMPARE(Form3->ProgressBar1->Position(), notRescuedBefore - stillBad);
        QVERIFY(!ToolLoopRunning());
        QVERIFY(Form3->Retry1->isEnabled());
    }

private slots:
    void init()
    {
        app.SetUp();
        Form1->show();
    }
    void cleanup() { app.TearDown(); }

    void retryItems()
    {
        QCOMPARE(Form3->findChild<QAction*>("Retry1"), Form3->Retry1);
        QCOMPARE(Form3->Retry1->text(), QString("Retry!"));
        const QList<QAction*> items = Form3->MainMenu1->actions();
        QCOMPARE(items.indexOf(Form3->Retry1), items.indexOf(Form3->Extract1) + 1);   // beside "Extract!"
        QCOMPARE(Form3->Passes1Tag, 1);
        QCOMPARE(Form3->Passes1->text(), QString("Passes: 1"));
        QCOMPARE(Form3->Client()->size(), QSize(273, 222));

        // The count is asked through the prompt; a cancelled prompt keeps it, a bad one is refused.
        SetPasses(3);
        QCOMPARE(Form3->Passes1->text(), QString("Passes: 3"));
        QCOMPARE(Form3->Passes1->property("Tag").toInt(), 3);
        const ShownBox prompt = app.dialogs.OfKind(ShownBox::Kind::Prompt).constLast();
        QCOMPARE(prompt.caption, QString("Retry!"));
        app.dialogs.CancelPrompt();
        Form3->Passes1->trigger();
        QCOMPARE(Form3->Passes1Tag, 3);
        app.dialogs.AnswerPrompt("100");
        Form3->Passes1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList{"Passes de relecture : de 0 à 99"});
        app.dialogs.AnswerPrompt("deux");
        Form3->Passes1->trigger();
        QCOMPARE(app.dialogs.Errors(), QStringList{"'deux' n'est pas une valeur entière correcte."});
        QCOMPARE(Form3->Passes1Tag, 3);
        SetPasses(0);
        QCOMPARE(Form3->Passes1->text(), QString("Passes: 0"));
    }

    // ---- Over the faulty system: sectors bad for ever, and sectors that failed the first pass only ----

    void retryRescuesWhatReads_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");        // 0: the source's end
        QTest::addColumn<int>("sectorSize"); // 0: a plain file; else a block device of that logical sector
        QTest::addColumn<Offsets>("lasting");
        QTest::addColumn<Offsets>("firstPassOnly");
        QTest::addColumn<int>("passes");
        QTest::newRow("one sector at the range's start") << 200000 << 0 << 0 << 0 << Offsets{0, 512} << Offsets{}
                                                          << 1;
        QTest::newRow("one sector at the range's end") << 196608 << 0 << 0 << 0 << Offsets{196096, 512} << Offsets{}
                                                        << 1;
        QTest::newRow("a bad sector touching sectors that read the second time")
            << 200000 << 0 << 0 << 0 << Offsets{40960, 512} << Offsets{40448, 512, 41472, 1024} << 1;
        QTest::newRow("everything reads the second time") << 150000 << 0 << 0 << 0 << Offsets{}
                                                           << Offsets{0, 700, 70000, 3000, 149000, 1000} << 1;
        QTest::newRow("odd range, bad bytes in sectors cut by its ends")
            << 200000 << 1000 << 150001 << 0 << Offsets{1010, 1, 150000, 1} << Offsets{70000, 3000} << 2;
        QTest::newRow("block device of 4096-byte sectors")
            << 262144 << 0 << 0 << 4096 << Offsets{8292, 1} << Offsets{65536, 12288, 262143, 1} << 1;
    }
    void retryRescuesWhatReads()
    {
        QFETCH(int, size);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, sectorSize);
        QFETCH(Offsets, lasting);
        QFETCH(Offsets, firstPassOnly);
        QFETCH(int, passes);
        const QByteArray bytes = PatternBytes(size, 3);
        const QString source = app.WriteFile("src.img", bytes);
        const std::int64_t rangeEnd = end == 0 ? size : end;
        auto fail = [&](FaultySystem& system, const Offsets& ranges) {
            if (sectorSize > 0)
                system.AsBlockDevice(source, size, sectorSize);
            for (qsizetype i = 0; i + 1 < ranges.size(); i += 2)
                system.FailReads(source, ranges[i], ranges[i + 1]);
        };
        std::int64_t notRescued = 0;
        RescueMap before;
        {
            FaultySystem firstPass;
            fail(firstPass, lasting + firstPassOnly);
            Extract(source, app.Path("out.bin"), start, end);
            QVERIFY(app.dialogs.shown.isEmpty());
            const std::optional<MapContent> map = ReadMap(app.Path("out.bin.map"));
            QVERIFY(map);
            notRescued = map->map.Total(kNotRescued, start, rangeEnd);
            QVERIFY(notRescued > 0);
            before = map->map;
        }
        FaultySystem system;
        fail(system, lasting);
        if (passes != 1)
            SetPasses(passes);
        Retry();
        QVERIFY2(app.dialogs.shown.size() == (passes != 1 ? 1 : 0), qPrintable(app.dialogs.Messages().join(' ')));
        CheckRescue(bytes, start, rangeEnd, ExpectedMap(before, start, rangeEnd, lasting, sectorSize > 0 ? sectorSize : 512),
                    notRescued);
        QCOMPARE(system.OpenFiles(), 0);
        if (sectorSize > 0)
            QVERIFY(system.DirectReads(source) > 0);   // around the cache, in its sectors
    }

    // A device that refuses reads around its cache, at the open or at the first read, is read through it.
    void deviceThatRefusesReadsAroundTheCache_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("refused at the open") << true;
        QTest::newRow("refused at the read") << false;
    }
    void deviceThatRefusesReadsAroundTheCache()
    {
        QFETCH(bool, atOpen);
        const QByteArray bytes = PatternBytes(131072, 8);
        const QString source = app.WriteFile("src.img", bytes);
        RescueMap before;
        {
            FaultySystem firstPass;
            firstPass.AsBlockDevice(source, bytes.size());
            firstPass.FailReads(source, 50000, 3000);
            Extract(source, app.Path("out.bin"), 0, 0);
            before = ReadMap(app.Path("out.bin.map"))->map;
        }
        FaultySystem system;
        system.AsBlockDevice(source, bytes.size());
        system.RefuseDirect(source, atOpen);
        system.FailReads(source, 51000, 1);
        Retry();
        QVERIFY(app.dialogs.shown.isEmpty());
        CheckRescue(bytes, 0, bytes.size(), ExpectedMap(before, 0, bytes.size(), Offsets{51000, 1}, 512),
                    before.Total(kNotRescued, 0, bytes.size()));
        QCOMPARE(system.DirectReads(source), 0);
        QVERIFY(system.CachedReads(source) > 0);
        QCOMPARE(system.OpenFiles(), 0);
    }

    // The destination's bytes cannot be put on its medium: no map counts them. With sectors still bad the
    // map is not replaced and a box says so; with none left the map is not removed and the error box
    // says why.
    void destinationThatCannotBeFlushed_data()
    {
        QTest::addColumn<bool>("badLeft");
        QTest::newRow("sectors still bad") << true;
        QTest::newRow("nothing left bad") << false;
    }
    void destinationThatCannotBeFlushed()
    {
        QFETCH(bool, badLeft);
        const QByteArray bytes = PatternBytes(131072, 8);
        const QString source = app.WriteFile("src.img", bytes);
        {
            FaultySystem firstPass;
            firstPass.FailReads(source, 50000, 3000);
            Extract(source, app.Path("out.bin"), 0, 0);
        }
        const QByteArray firstMap = app.ReadFile("out.bin.map");
        FaultySystem system;
        if (badLeft)
            system.FailReads(source, 51000, 1);
        system.FailSync(app.Path("out.bin"));
        Retry();
        if (badLeft) {
            QCOMPARE(app.dialogs.Messages(),
                     QStringList{QStringLiteral("Carte %1 non enregistrée : destination non écrite sur le disque : "
                                                "Erreur du support (E/S)")
                                     .arg(app.Path("out.bin.map"))});
            QCOMPARE(Form3->Edit2->text(), "Carte non enregistrée : " + app.Path("out.bin.map"));
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 23."});
        }
        QCOMPARE(app.ReadFile("out.bin.map"), firstMap);
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(!ToolLoopRunning());
    }

    // A map left by a rescue with blocks not trimmed (as ddrescue writes one): with no retry pass, the
    // trimming and the scraping alone rescue what reads and read every bad sector once.
    void trimmingAndScrapingWithoutRetryPasses()
    {
        const QByteArray bytes = PatternBytes(131072, 5);
        const QString source = app.WriteFile("src.img", bytes);
        QByteArray filled = bytes;
        filled.replace(32768, 32768, QByteArray(32768, '0'));
        app.WriteFile("out.bin", filled);
        app.WriteFile("out.bin.map", "0x0 ?\n0x0 0x8000 +\n0x8000 0x8000 *\n0x10000 0x10000 +\n");
        FaultySystem system;
        system.FailReads(source, 40000, 2000);
        ReadRecorder probe;
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        SetPasses(0);
        Form3->ShowInFront();
        Retry();
        CheckRescue(bytes, 0, 131072, ExpectedMap(0, 131072, Offsets{40000, 2000}, 512), 32768);
        // 39936 .. 41984 are the bad sectors: each read once, by the trimming's edges or the scraping.
        int badReads = 0;
        for (const RecordedRead& read : probe.Reads())
            if (read.offset < 41984 && read.offset + read.count > 39936)
                ++badReads;
        QCOMPARE(badReads, 4);
    }

    // ---- Stopping ----

    void closingStopsBetweenTwoReads_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("the Extract window") << false;
        QTest::newRow("the main window") << true;
    }
    void closingStopsBetweenTwoReads()
    {
        QFETCH(bool, mainWindow);
        const QByteArray bytes = PatternBytes(1 << 20, 6);
        const QString source = app.WriteFile("src.img", bytes);
        const Offsets bad{100000, 70000, 400000, 1, 700000, 20000};
        {
            FaultySystem firstPass;
            for (qsizetype i = 0; i + 1 < bad.size(); i += 2)
                firstPass.FailReads(source, bad[i], bad[i + 1]);
            Extract(source, app.Path("out.bin"), 0, 0);
        }
        const RescueMap before = ReadMap(app.Path("out.bin.map"))->map;
        FaultySystem system;
        system.FailReads(source, 100000, 70000);   // the rest reads now
        ReadRecorder probe;
        int reads = 0;
        probe.beforeRead = [&](const RecordedRead&) {
            if (++reads == 40)
                QTimer::singleShot(0, [mainWindow] { mainWindow ? Form1->close() : Form3->close(); });
        };
        Retry();
        QVERIFY(reads > 40);
        QVERIFY(!ToolLoopRunning());
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        const std::optional<MapContent> stopped = ReadMap(app.Path("out.bin.map"));
        QVERIFY(stopped);
        QString why;
        QVERIFY2(MapIsTrue(stopped->map, bytes, app.ReadFile("out.bin"), 0, bytes.size(), why), qPrintable(why));
        QVERIFY(stopped->map.Total(AreaStatus::Rescued) > before.Total(AreaStatus::Rescued));
        QVERIFY(stopped->map.Total(kNotRescued, 0, bytes.size()) > 0);   // stopped well before the end
        QCOMPARE(mainWindow, ApplicationTerminated());
        if (mainWindow)
            return;

        // Done again: nothing rescued is read again, and the rescue ends as one uninterrupted would.
        ReadOnce once;
        once.Rescued(stopped->map);
        probe.beforeRead = [&](const RecordedRead& read) {
            if (read.path == QFileInfo(source).canonicalFilePath())
                once.Read(read.offset, read.count, !(read.offset < 170000 && read.offset + read.count > 100000));
        };
        Form3->ShowInFront();
        Retry();
        QVERIFY2(once.twice.isEmpty(), qPrintable(once.twice));
        CheckRescue(bytes, 0, bytes.size(), ExpectedMap(0, bytes.size(), Offsets{100000, 70000}, 512),
                    stopped->map.Total(kNotRescued, 0, bytes.size()));
    }

    // ---- Refusals ----

    void mapThatDoesNotFitIsRefused_data()
    {
        QTest::addColumn<QByteArray>("map");   // empty: no map
        QTest::addColumn<bool>("folder");      // a folder at the map's name
        QTest::addColumn<int>("destinationSize");
        QTest::addColumn<QString>("why");
        const QByteArray good = "0x0 +\n0x0 0x8000 +\n0x8000 0x8000 -\n0x10000 0x10000 +\n";
        QTest::newRow("no map") << QByteArray() << false << 131072 << "aucune carte (faites d'abord Extract!)";
        QTest::newRow("garbage") << QByteArray("not a map\n") << false << 131072
                                 << "ligne 1 : ce n'est pas la ligne d'état d'une carte (position, état, passe)";
        QTest::newRow("a map of another size") << QByteArray("0 +\n0 0x10000 +\n0x10000 0x8000 -\n") << false << 131072
                                               << "la carte est celle d'une source d'une autre taille";
        QTest::newRow("a map that marks positions outside the range")
            << good << false << 131072 << "la carte marque des positions hors de la plage à extraire";
        QTest::newRow("a folder") << QByteArray() << true << 131072 << "ce n'est pas un fichier ordinaire";
        QTest::newRow("a destination cut shorter than what the map says rescued")
            << good << false << 70000 << "la destination %1 est plus courte que ce que la carte dit récupéré";
    }
    void mapThatDoesNotFitIsRefused()
    {
        QFETCH(QByteArray, map);
        QFETCH(bool, folder);
        QFETCH(int, destinationSize);
        QFETCH(QString, why);
        const QByteArray bytes = PatternBytes(131072, 2);
        const QString source = app.WriteFile("src.img", bytes);
        const QByteArray destination = PatternBytes(destinationSize, 9);
        const QString out = app.WriteFile("out.bin", destination);
        if (!map.isEmpty())
            app.WriteFile("out.bin.map", map);
        if (folder)
            QVERIFY(QDir(app.Folder().Root()).mkdir("out.bin.map"));
        const bool outside = QTest::currentDataTag() == QByteArray("a map that marks positions outside the range");
        FaultySystem system;
        ReadRecorder probe;
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = out;
        StartByte = outside ? 4096 : 0;
        EndByte = 0;
        Form3->ShowInFront();
        Retry();
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("Relecture impossible, carte %1 : %2").arg(app.Path("out.bin.map"), why.contains("%1") ? why.arg(out) : why)});
        QVERIFY(app.dialogs.Errors().isEmpty());
        for (const RecordedRead& read : probe.Reads())
            QVERIFY(read.path != QFileInfo(source).canonicalFilePath());
        QVERIFY(app.ReadFile("out.bin") == destination);
        if (!map.isEmpty())
            QCOMPARE(app.ReadFile("out.bin.map"), map);
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(!ToolLoopRunning());
    }

    void missingDestinationEndsWithTheErrorBox()
    {
        const QString source = app.WriteFile("src.img", PatternBytes(65536, 2));
        app.WriteFile("out.bin.map", "0x0 +\n0x0 0x8000 +\n0x8000 0x8000 -\n");
        FaultySystem system;
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        Retry();
        QCOMPARE(app.dialogs.Errors(), QStringList{"Fichier introuvable."});
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(!app.Exists("out.bin"));   // never created
    }

    void refusedWriteEndsWithTheErrorBoxAndATrueMap()
    {
        const QByteArray bytes = PatternBytes(262144, 4);
        const QString source = app.WriteFile("src.img", bytes);
        {
            FaultySystem firstPass;
            firstPass.FailReads(source, 10000, 1);
            firstPass.FailReads(source, 200000, 1);
            Extract(source, app.Path("out.bin"), 0, 0);
        }
        FaultySystem system;
        system.FailWritesFrom(app.Path("out.bin"), 196608);   // the second block's sectors cannot be written
        Retry();
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 23."});
        QCOMPARE(system.OpenFiles(), 0);
        const std::optional<MapContent> map = ReadMap(app.Path("out.bin.map"));
        QVERIFY(map);
        QString why;
        QVERIFY2(MapIsTrue(map->map, bytes, app.ReadFile("out.bin"), 0, bytes.size(), why), qPrintable(why));
        QVERIFY(map->map.AreaAt(200000).status != AreaStatus::Rescued);   // not counted as rescued
    }

    // ---- The FUSE damaged medium ----

    void retryOverTheDamagedMedium_data()
    {
        QTest::addColumn<bool>("loopDevice");
        QTest::newRow("the medium's file") << false;
        QTest::newRow("a loop device over it") << true;
    }
    void retryOverTheDamagedMedium()
    {
        QFETCH(bool, loopDevice);
        const std::int64_t size = 1 << 20;
        FaultyMedium medium;
        medium.ServePattern("disk.img", size, 11);
        // Areas at both ends of the range, one sector long, touching each other; some read the second or
        // the third time.
        const QList<BadArea> areas{{"disk.img", 0, 512, kFailsForEver, 0, false},
                                   {"disk.img", size - 512, 512, kFailsForEver, 0, false},
                                   {"disk.img", 204800, 512, 1, 0, false},
                                   {"disk.img", 205312, 1024, 2, 0, false},
                                   {"disk.img", 409600, 4096, kFailsForEver, 0, false},
                                   {"disk.img", 413696, 512, 1, 0, false},
                                   {"disk.img", 600000, 3000, 2, 0, false}};
        for (const BadArea& area : areas)
            medium.AddBadArea(area);
        TESSEVO_MOUNT_OR_SKIP(medium);
        QString source = medium.Path("disk.img");
        std::unique_ptr<LoopDevice> loop;
        if (loopDevice) {
            loop = std::make_unique<LoopDevice>(source);
            if (!loop->Attached())
                QSKIP(qPrintable("no loop device here: " + loop->Refusal()));
            source = loop->Device();
        }
        const QByteArray bytes = FaultyMedium::PatternBytes(11, 0, size);
        Extract(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.shown.isEmpty());
        const std::int64_t notRescued = ReadMap(app.Path("out.bin.map"))->map.Total(kNotRescued, 0, size);

        medium.ForgetReads();
        SetPasses(2);
        Retry();
        QCOMPARE(app.dialogs.Messages(), QStringList{});
        CheckRescue(bytes, 0, size, ExpectedMap(0, size, Offsets{0, 512, size - 512, 512, 409600, 4096}, 512), notRescued);
        // Nothing read twice once it was read, every read at the medium within the damaged blocks.
        ReadOnce once;
        for (const MediumRead& read : medium.Reads())
            once.Read(read.offset, read.size, !read.Failed());
        QVERIFY2(once.twice.isEmpty(), qPrintable(once.twice));
        loop.reset();
    }

    // ---- Killed at random moments ----

    // The child's side: a retry of the files in the folder the environment names, slowed down so that
    // the parent's kill falls in the middle of it.
    void killedChild()
    {
        const QString folder = qEnvironmentVariable(kChildFolder);
        if (folder.isEmpty())
            QSKIP("the side of the child process of killedRetryRunsAgain");
        const QString source = folder + "/src.img";
        FaultySystem system;
        system.FailReads(source, 100000, 9000);
        system.FailReads(source, 300000, 40000);
        ReadRecorder probe;
        probe.SlowDown(source, 0, 1 << 30, 12);
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = folder + "/out.bin";
        StartByte = 0;
        EndByte = 0;
        Form3->ShowInFront();
        SetPasses(2);
        Retry();
        QVERIFY(app.dialogs.Messages().size() == 0);
    }

    void killedRetryRunsAgain()
    {
        const QByteArray bytes = PatternBytes(1 << 20, 12);
        const QString source = app.WriteFile("src.img", bytes);
        const Offsets bad{100000, 9000, 300000, 40000};
        {
            FaultySystem firstPass;
            firstPass.FailReads(source, 100000, 100000);   // much more fails the first pass than for ever
            firstPass.FailReads(source, 300000, 200000);
            Extract(source, app.Path("out.bin"), 0, 0);
        }
        const std::uint64_t seed = SettingFromEnvironment("TESSEVO_SEED", std::random_device{}());
        const int kills = int(SettingFromEnvironment("TESSEVO_KILLS", 4));
        qInfo("seed %llu, %d kills (TESSEVO_SEED, TESSEVO_KILLS)", static_cast<unsigned long long>(seed), kills);
        std::mt19937_64 random(seed);
        auto child = [&](int killAfterMs) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(kChildFolder, app.Folder().Root());
            process.setProcessEnvironment(environment);
            process.start(QCoreApplication::applicationFilePath(), {"killedChild"});
            if (!process.waitForStarted())
                return false;
            if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs))
                ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(120000);
            if (killAfterMs < 0 && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
                qWarning("%s", process.readAllStandardOutput().constData());
            return killAfterMs >= 0 || (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
        };
        std::int64_t rescuedBefore = ReadMap(app.Path("out.bin.map"))->map.Total(AreaStatus::Rescued);
        bool savedOnTheWay = false;
        for (int kill = 0; kill < kills; ++kill) {
            const int after = std::uniform_int_distribution<int>(50, 8000)(random);
            QVERIFY(child(after));
            // The map is there (never half written), true for the destination, never behind the last one.
            const std::optional<MapContent> map = ReadMap(app.Path("out.bin.map"));
            if (!map) {
                QVERIFY2(!app.Exists("out.bin.map"), "a map that cannot be read");
                break;   // the retry had finished
            }
            QString why;
            QVERIFY2(MapIsTrue(map->map, bytes, app.ReadFile("out.bin"), 0, bytes.size(), why),
                     qPrintable(QStringLiteral("after a kill at %1 ms: %2").arg(after).arg(why)));
            QVERIFY(map->map.Total(AreaStatus::Rescued) >= rescuedBefore);
            savedOnTheWay = savedOnTheWay || map->map.Total(AreaStatus::Rescued) > rescuedBefore;
            rescuedBefore = map->map.Total(AreaStatus::Rescued);
        }
        if (!savedOnTheWay)
            qInfo("no kill fell after a save on the way");
        QVERIFY(child(-1));
        const RescueMap expected = ExpectedMap(0, bytes.size(), bad, 512);
        QVERIFY(app.ReadFile("out.bin") == ExpectedDestination(bytes, 0, bytes.size(), expected));
        const std::optional<MapContent> map = ReadMap(app.Path("out.bin.map"));
        QVERIFY(map);
        QCOMPARE(ShortText(map->map), ShortText(expected));
    }
};

QTEST_MAIN(tst_Retry)
#include "tst_retry.moc"
