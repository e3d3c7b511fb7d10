// The Map window follows every running rescue: the first pass of "Extract!" (a resumed one too) and
// "Retry!", open before the rescue starts or opened while it runs, from the start to every end (done,
// the error box, the Extract window or the main window closed), repainted at its own ticks and never at
// a block; after the end it keeps the rescue's last map. A window never opened is not made for it.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"
#include "support/RescueSupport.h"

#include "app/Form1.h"
#include "core/RescueMapFile.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/MapView.h"
#include "platform/ToolLoop.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/MapWindow.h"
#include "tools/Retry.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>


using namespace tessevo;
using namespace tessevo::test;

namespace {

constexpr qint64 kKiB = 1024;

// The Map window, when it was made; none is made here.
TMapWindow* MadeMapWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TMapWindow*>(widget))
            return window;
    return nullptr;
}

QString Heading(const TMapWindow& window) { return window.Label1->text().section('\n', 0, 0); }

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the Map window showed while a rescue ran, looked at between its blocks every few milliseconds.
struct Seen {
    int looks = 0;             // looks while the rescue ran
    int following = 0;         // the window followed the rescue's map
    int readingInRange = 0;    // it showed a position of the range as the one being read
    std::int64_t leastRescued = -1, mostRescued = -1;   // the bytes its legend counted rescued
    int computationsThen = 0;  // the view's computations up to the last look
    QString wrong;             // the first thing that was not as it should be
};

}  // namespace

class tst_LiveMap : public QObject {
    Q_OBJECT
    AppFixture app;

    void Store(const QString& source, const QString& destination, std::int64_t start, std::int64_t end)
    {
        StoreExtraction(source, destination, start, end);
        Form3->ShowInFront();
    }

    // Opens the Map window as a person does, through the Extract window's "Map".
    TMapWindow* OpenMapWindow()
    {
        Form3->Map1->trigger();
        TMapWindow* window = MadeMapWindow();
        if (window)
            (void)QTest::qWaitForWindowExposed(window);
        return window;
    }

    // Runs command (a rescue) while a timer looks at the Map window; openDuring: "Map" is chosen at the
    // rescue's first look. The rescue's map is map() while it runs, its range from .. to - 1.
    Seen Watch(const std::function<void()>& command, bool openDuring, const std::function<const RescueMap*()>& map,
               std::int64_t from, std::int64_t to)
    {
        Seen seen;
        QTimer looker;
        looker.setInterval(3);
        connect(&looker, &QTimer::timeout, [&] {
            if (!ToolLoopRunning())
                return;
            TMapWindow* window = MadeMapWindow();
            if (openDuring && !window)
                window = OpenMapWindow();
            if (!window)
                return;
            ++seen.looks;
            TMapView* view = window->MapView1;
            const bool following = view->Following() && &view->Map() == map();
            seen.following += following;
            if (!following && seen.wrong.isEmpty())
                seen.wrong = QStringLiteral("look %1: the window does not follow the rescue's map").arg(seen.looks);
            if (Heading(*window) != QStringLiteral("Sauvetage en cours") && seen.wrong.isEmpty())
                seen.wrong = "look " + QString::number(seen.looks) + ": " + Heading(*window);
            if (view->Grid().From() != from || view->Grid().To() != to)
                seen.wrong = QStringLiteral("range %1 .. %2").arg(view->Grid().From()).arg(view->Grid().To());
            seen.readingInRange += view->ReadingAt() >= from && view->ReadingAt() < to;
            const std::int64_t rescued = view->Bytes(AreaStatus::Rescued);
            seen.leastRescued = seen.leastRescued < 0 ? rescued : std::min(seen.leastRescued, rescued);
            seen.mostRescued = std::max(seen.mostRescued, rescued);
            seen.computationsThen = view->Computations();
        });
        looker.start();
        command();
        return seen;
    }

private slots:
    void init()
    {
        app.SetUp();
        Form1->show();
    }
    void cleanup() { app.TearDown(); }

    // ---- The first pass ----

    void followsTheFirstPass_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("open before the copy") << true << false;
        QTest::newRow("opened during the copy") << false << false;
        QTest::newRow("a resumed copy, open before") << true << true;
        QTest::newRow("a resumed copy, opened during") << false << true;
    }
    void followsTheFirstPass()
    {
        QFETCH(bool, openBefore);
        QFETCH(bool, resumed);
        const QByteArray bytes = PatternBytes(3 << 20, 5);
        const QString source = app.WriteFile("src.img", bytes);
        const std::int64_t start = 1000, end = bytes.size() - 999;
        const std::int64_t cut = 1 << 20;   // a resumed copy goes on from there
        if (resumed) {
            FaultySystem cutShort;
            cutShort.FailWritesFrom(app.Path("out.bin"), cut - start);
            Store(source, app.Path("out.bin"), start, end);
            Form3->Extract1->trigger();
            QCOMPARE(app.dialogs.Errors().size(), 1);
            app.dialogs.Clear();
            app.dialogs.AnswerConfirm(true);   // "Reprendre le sauvetage"
        }
        FaultySystem system;
        system.FailReads(source, 2 << 20, 5000);
        system.ShortReads(source, 8 * kKiB);   // many reads, so many blocks between two ticks
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 2);
        Store(source, app.Path("out.bin"), start, end);
        TMapWindow* window = openBefore ? OpenMapWindow() : nullptr;
        QCOMPARE(bool(window), openBefore);
        PaintCounter* paints = window ? new PaintCounter(window->MapView1) : nullptr;
        const int computedBefore = window ? window->MapView1->Computations() : 0;
        QElapsedTimer took;
        took.start();
        const Seen seen = Watch([] { Form3->Extract1->trigger(); }, !openBefore, [] { return CurrentRescueMap(); },
                                start, end);
        const qint64 elapsed = took.elapsed();
        if (resumed)
            QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), 1);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY2(seen.wrong.isEmpty(), qPrintable(seen.wrong));
        QVERIFY2(seen.looks >= 5, qPrintable(QString::number(seen.looks)));
        QCOMPARE(seen.following, seen.looks);
        QVERIFY(seen.readingInRange > 0);
        // Live: the legend's rescued bytes grew while the copy ran.
        QVERIFY2(seen.leastRescued < seen.mostRescued,
                 qPrintable(QStringLiteral("%1 %2").arg(seen.leastRescued).arg(seen.mostRescued)));
        if (resumed)   // what the cut copy rescued was there from the first look
            QVERIFY(seen.leastRescued >= (cut - start) / 2);

        window = MadeMapWindow();
        QVERIFY(window);
        TMapView* view = window->MapView1;
        if (paints) {
            // Repainted at most at each tick of the display's rate, never at a block: the copy read
            // hundreds of blocks.
            QVERIFY(slow.Reads().size() > 100);
            const int computed = view->Computations() - computedBefore;
            QVERIFY2(computed >= 2 && computed <= 2 + elapsed / 16,
                     qPrintable(QStringLiteral("%1 in %2 ms").arg(computed).arg(elapsed)));
            QVERIFY2(paints->paints <= 3 + elapsed / 16, qPrintable(QString::number(paints->paints)));
            QVERIFY(paints->paints < slow.Reads().size() / 4);
        }

        // The end: the window keeps the copy's last map, a copy of its own.
        QVERIFY(!view->Following());
        QCOMPARE(Heading(*window), QString("Carte du dernier sauvetage"));
        QVERIFY(&view->Map() != CurrentRescueMap());
        for (AreaStatus status : {AreaStatus::Rescued, AreaStatus::NotTrimmed, AreaStatus::NotTried})
            QCOMPARE(view->Bytes(status), CurrentRescueMap()->Total(StatusSet{status}, start, end));
        QVERIFY(view->Bytes(AreaStatus::NotTrimmed) >= 5000);
        QCOMPARE(view->ReadingAt(), std::int64_t(-1));
        QCOMPARE(window->Legends[5]->text(), QString("En lecture : aucun octet"));
        const int settled = view->Computations();
        QTest::qWait(100);
        QCOMPARE(view->Computations(), settled);
        delete paints;
    }

    // A Map window never opened is not made by a copy; opened afterwards it shows no rescue under way,
    // and the map the last rescue ended with.
    void neverOpenedWindowIsNotMade()
    {
        const QByteArray bytes = PatternBytes(1 << 20, 2);
        const QString source = app.WriteFile("src.img", bytes);
        FaultySystem system;
        system.FailReads(source, 500000, 10);
        Store(source, app.Path("out.bin"), 0, 0);
        Form3->Extract1->trigger();
        QVERIFY(!MadeMapWindow());
        Form3->Retry1->trigger();
        QVERIFY(!MadeMapWindow());
        QVERIFY(app.dialogs.shown.isEmpty());
        TMapWindow* window = OpenMapWindow();
        QVERIFY(window);
        QVERIFY(!window->MapView1->Following());
        QCOMPARE(window->MapView1->ReadingAt(), std::int64_t(-1));
        QCOMPARE(Heading(*window), QString("Carte du dernier sauvetage"));
        const std::optional<MapContent> saved = ReadMap(app.Path("out.bin.map"));
        QVERIFY(saved);
        for (AreaStatus status : kAllStatuses)
            QCOMPARE(window->MapView1->Bytes(status), saved->map.Total(status));
        QVERIFY(window->MapView1->Bytes(AreaStatus::BadSector) > 0);
    }

    // ---- Retry! ----

    void followsTheRetry_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("open before the retry") << true;
        QTest::newRow("opened during the retry") << false;
    }
    void followsTheRetry()
    {
        QFETCH(bool, openBefore);
        const QByteArray bytes = PatternBytes(1 << 20, 7);
        const QString source = app.WriteFile("src.img", bytes);
        {
            FaultySystem firstPass;
            firstPass.FailReads(source, 100000, 200000);
            Store(source, app.Path("out.bin"), 0, 0);
            Form3->Extract1->trigger();
        }
        FaultySystem system;
        system.FailReads(source, 153600, 512);   // one sector stays bad, the rest reads now
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 1);
        TMapWindow* window = openBefore ? OpenMapWindow() : nullptr;
        PaintCounter* paints = window ? new PaintCounter(window->MapView1) : nullptr;
        QElapsedTimer took;
        took.start();
        const Seen seen = Watch([] { Form3->Retry1->trigger(); }, !openBefore,
                                [] { return Form3->FollowedRescue(); }, 0, bytes.size());
        const qint64 elapsed = took.elapsed();
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY2(seen.wrong.isEmpty(), qPrintable(seen.wrong));
        QVERIFY2(seen.looks >= 5, qPrintable(QString::number(seen.looks)));
        QVERIFY(seen.readingInRange > 0);
        QVERIFY2(seen.leastRescued < seen.mostRescued,
                 qPrintable(QStringLiteral("%1 %2").arg(seen.leastRescued).arg(seen.mostRescued)));
        window = MadeMapWindow();
        QVERIFY(window);
        TMapView* view = window->MapView1;
        if (paints) {
            QVERIFY(slow.Reads().size() > 100);   // sector by sector
            QVERIFY2(paints->paints <= 3 + elapsed / 16, qPrintable(QString::number(paints->paints)));
            QVERIFY(paints->paints < slow.Reads().size() / 4);
        }

        // The end: the retry's own map is gone; the window keeps what it was at the end.
        QVERIFY(!view->Following());
        QVERIFY(!Form3->FollowedRescue());
        const std::optional<MapContent> saved = ReadMap(app.Path("out.bin.map"));
        QVERIFY(saved);
        QCOMPARE(view->Bytes(AreaStatus::BadSector), std::int64_t(512));
        QCOMPARE(view->Bytes(AreaStatus::BadSector), saved->map.Total(AreaStatus::BadSector));
        QCOMPARE(view->Bytes(AreaStatus::Rescued), std::int64_t(bytes.size() - 512));
        QCOMPARE(Heading(*window), QString("Carte du dernier sauvetage"));
        QTest::qWait(100);   // a tick would read the map that is gone
        QCOMPARE(view->Bytes(AreaStatus::Rescued), std::int64_t(bytes.size() - 512));
        delete paints;
    }

    // ---- Every end ----

    // However a rescue ends, the window stops following before the rescue's map goes and keeps its last
    // state; its ticks after the end read nothing of the rescue (the sanitizers' build sees any).
    void everyEndLeavesTheLastMap_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("end");   // "error", "extract window", "main window"
        QTest::newRow("first pass, the error box") << false << "error";
        QTest::newRow("first pass, the main window closed") << false << "main window";
        QTest::newRow("retry, the error box") << true << "error";
        QTest::newRow("retry, the Extract window closed") << true << "extract window";
        QTest::newRow("retry, the main window closed") << true << "main window";
    }
    void everyEndLeavesTheLastMap()
    {
        QFETCH(bool, retry);
        QFETCH(QString, end);
        const QByteArray bytes = PatternBytes(1 << 20, 3);
        const QString source = app.WriteFile("src.img", bytes);
        const QString destination = app.Path("out.bin");
        if (retry) {
            FaultySystem firstPass;
            firstPass.FailReads(source, 200000, 600000);
            Store(source, destination, 0, 0);
            Form3->Extract1->trigger();
        }
        FaultySystem system;
        if (retry)
            system.FailReads(source, 200000, 100);
        if (end == "error")
            system.FailWritesFrom(destination, retry ? 500000 : 600000);
        system.ShortReads(source, 8 * kKiB);
        ReadRecorder slow;
        slow.SlowDown(source, 0, bytes.size(), 1);
        Store(source, destination, 0, 0);
        TMapWindow* window = OpenMapWindow();
        QVERIFY(window);
        TMapView* view = window->MapView1;
        // The window is closed in the middle of the rescue, as a person does, once the Map window follows
        // it.
        bool followed = false, closed = false;
        QTimer looker;
        connect(&looker, &QTimer::timeout, [&] {
            followed = followed || view->Following();
            if (followed && !closed && end != "error" && ToolLoopRunning()) {
                closed = true;
                (end == "main window" ? static_cast<QWidget*>(Form1) : Form3)->close();
            }
        });
        looker.start(2);
        (retry ? Form3->Retry1 : Form3->Extract1)->trigger();
        looker.stop();
        QVERIFY(!ToolLoopRunning());
        QCOMPARE(closed, end != "error");
        QVERIFY(followed);
        if (end == "error")
            QCOMPARE(app.dialogs.Errors().size(), 1);
        else
            QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(end == "main window", ApplicationTerminated());
        QVERIFY(!view->Following());
        QVERIFY(!Form3->FollowedRescue());
        QCOMPARE(Heading(*window), QString("Carte du dernier sauvetage"));
        // The last map: the rescue's own as it stood, which the map file kept says too.
        const std::optional<MapContent> saved = ReadMap(app.Path("out.bin.map"));
        QVERIFY(saved);
        QCOMPARE(view->Bytes(AreaStatus::Rescued), saved->map.Total(AreaStatus::Rescued));
        QVERIFY(view->Bytes(AreaStatus::Rescued) > 0);
        QVERIFY(view->Bytes(AreaStatus::Rescued) < bytes.size());
        window->ShowInFront();
        QTest::qWait(100);
        QCOMPARE(view->Bytes(AreaStatus::Rescued), saved->map.Total(AreaStatus::Rescued));
    }
};

QTEST_MAIN(tst_LiveMap)
#include "tst_livemap.moc"
