// The windows on any screen: the real program on small and scaled offscreen screens (QT_SCALE_FACTOR,
// screens of the offscreen platform's own), where every window's frame stays inside the screen's work
// area; and, through the work-area seam, the hex editor window fitted to a low or a narrow screen with
// its bottom row ("Current offset", "Write to file", the scroll bar's end) still there, and back to its
// own size where the room is.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/ScreenArea.h"
#include "platform/hexeditor/THexEditor.h"
#include "tools/Form3.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The work area a test stands in for the screen's.
QRect g_area;
QRect FakeArea(const QScreen&) { return g_area; }

// Where the program said it put a window (the "tessevo.windows" debug lines).
struct Placed {
    QRect frame, area;
    QSize shown, client;
};

QMap<QString, Placed> ReadPlacements(const QString& log)
{
    QMap<QString, Placed> placed;
    static const QRegularExpression line(
        QStringLiteral(R"re(window "(\w+)" frame (-?\d+) (-?\d+) (\d+) (\d+) area (-?\d+) (-?\d+) (\d+) (\d+) shows (\d+) (\d+) of (\d+) (\d+))re"));
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto n = [&](int i) { return m.captured(i).toInt(); };
        placed[m.captured(1)] = {QRect(n(2), n(3), n(4), n(5)), QRect(n(6), n(7), n(8), n(9)), QSize(n(10), n(11)),
                                 QSize(n(12), n(13))};
    }
    return placed;
}

// A control's rectangle on the screen, as much of it as the window's view shows.
QRect ShownOnScreen(QWidget* control)
{
    QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            QWidget* port = area->viewport();
            shown &= QRect(port->mapToGlobal(QPoint(0, 0)), port->size());
        }
    }
    return shown;
}

}  // namespace

class tst_Screens : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup()
    {
        AvailableAreaSource() = [](const QScreen& screen) { return screen.availableGeometry(); };
        app.TearDown();
    }

    // ---- The real program on screens of its own ----

    void theProgramOnSmallAndScaledScreens_data()
    {
        QTest::addColumn<QSize>("screen");     // in device pixels
        QTest::addColumn<QString>("scale");    // QT_SCALE_FACTOR, "" for none
        QTest::addColumn<QRect>("area");       // the work area the program sees, in its own pixels
        QTest::addColumn<bool>("ownSize");     // the hex editor window at its own size and place
        QTest::newRow("1600 x 1000") << QSize(1600, 1000) << "" << QRect(0, 0, 1600, 1000) << true;
        QTest::newRow("1600 x 1000 at scale 2") << QSize(1600, 1000) << "2" << QRect(0, 0, 800, 500) << false;
        QTest::newRow("1280 x 800 at scale 1.5") << QSize(1280, 800) << "1.5" << QRect(0, 0, 853, 533) << false;
        QTest::newRow("640 x 480") << QSize(640, 480) << "" << QRect(0, 0, 640, 480) << false;
        QTest::newRow("1024 x 768") << QSize(1024, 768) << "" << QRect(0, 0, 1024, 768) << true;
    }
    void theProgramOnSmallAndScaledScreens()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QFETCH(QRect, area);
        QFETCH(bool, ownSize);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString config = scratch.filePath("screen.json");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({ "windowFrameMargins": true, "screens": [ { "name": "Small", "x": 0, "y": 0,
            "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        file.close();
        const QDir runtime(scratch.path());
        QVERIFY(runtime.mkdir("runtime"));
        QFile::setPermissions(runtime.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString disk = app.WriteFile("disk.img", PatternBytes(5000));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        environment.insert("QT_LOGGING_RULES", "qt.qpa.*=false;tessevo.windows.debug=true");
        environment.insert("XDG_RUNTIME_DIR", runtime.filePath("runtime"));
        environment.remove("QT_SCALE_FACTOR");
        environment.remove("QT_SCREEN_SCALE_FACTORS");
        if (!scale.isEmpty())
            environment.insert("QT_SCALE_FACTOR", scale);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TESSEVO_PROGRAM), {disk});
        QVERIFY(program.waitForStarted());
        QString log;
        const bool placed = WaitUntil(
            [&] {
                log += QString::fromLocal8Bit(program.readAllStandardError());
                return ReadPlacements(log).contains("Form2");
            },
            10000);
        program.kill();
        program.waitForFinished();
        QVERIFY2(placed, qPrintable(log));
        const QMap<QString, Placed> windows = ReadPlacements(log);
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            QCOMPARE(it->area, area);
            QVERIFY2(area.contains(it->frame), qPrintable(it.key()));   // never off screen
        }
        const Placed& editor = windows["Form2"];
        if (ownSize) {
            QCOMPARE(editor.frame.topLeft(), QPoint(233, 92));
            QCOMPARE(editor.client, QSize(672, 611));
            QCOMPARE(editor.shown, QSize(672, 611));
        } else {
            QVERIFY(editor.frame.bottom() <= area.bottom());
            // The editor shorter, the row below it on screen; a screen narrower than the window scrolls.
            QVERIFY(editor.client.height() < 611);
            QCOMPARE(editor.client.width(), 672);
            if (area.width() >= 700)
                QCOMPARE(editor.shown, editor.client);
            else
                QVERIFY(editor.shown.width() < editor.client.width());
        }
    }

    // ---- The hex editor window fitted to a smaller work area ----

    void theHexEditorWindowFitsTheWorkArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("scrolls");   // what the window shows is less than its client area
        QTest::newRow("low, under a panel") << QRect(0, 40, 1280, 460) << false;
        QTest::newRow("low and narrow") << QRect(0, 0, 600, 420) << true;
        QTest::newRow("lower than eight rows") << QRect(0, 0, 1024, 150) << true;
        QTest::newRow("room enough") << QRect(0, 0, 1280, 1024) << false;
    }
    void theHexEditorWindowFitsTheWorkArea()
    {
        QFETCH(QRect, area);
        QFETCH(bool, scrolls);
        g_area = area;
        AvailableAreaSource() = &FakeArea;
        const QByteArray bytes = PatternBytes(3000, 4);
        OpenInHexEditor(app, app.WriteFile("disk.img", bytes), kSectorMode);
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY(area.contains(Form2->frameGeometry()));
        const bool roomy = area.height() >= 700;
        QCOMPARE(Form2->Client()->height() == 611, roomy);
        if (roomy)
            QCOMPARE(Form2->frameGeometry().topLeft(), QPoint(233, 92));
        QCOMPARE(Form2->ClientView()->size() != Form2->Client()->size(), scrolls);

        // The row under the editor is on screen, or brought there by Tab, as a person reaches it.
        Form2->HexEditor1->setFocus();
        for (QWidget* control : {static_cast<QWidget*>(Form2->Edit1), static_cast<QWidget*>(Form2->ScrollBar1),
                                 static_cast<QWidget*>(Form2->Edit2), static_cast<QWidget*>(Form2->CheckBox1)}) {
            for (int i = 0; i < 6 && QApplication::focusWidget() != control; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            const QRect shown = ShownOnScreen(control);
            QVERIFY2(shown.height() >= std::min(control->height(), 16), qPrintable(control->objectName()));
            QVERIFY2(area.contains(shown), qPrintable(control->objectName()));
        }
        // The labels stay just above their fields, the editor and the scroll bar as long as each other.
        QCOMPARE(Form2->Edit1->y() - Form2->Label1->y(), 592 - 578);
        QCOMPARE(Form2->Edit2->y() - Form2->Label2->y(), 592 - 578);
        QCOMPARE(Form2->ScrollBar1->height(), Form2->HexEditor1->height());
        QCOMPARE(Form2->Edit1->y() - Form2->HexEditor1->height(), 592 - 577);
        QVERIFY(Form2->HexEditor1->RowsPerPage() >= (roomy ? 32 : 8));
        // The editor still follows its cursor to the end of the page.
        Form2->HexEditor1->setFocus();
        QTest::keyClick(Form2->HexEditor1, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(Form2->HexEditor1->CursorOffset(), 511);
        const QRect cell = Form2->HexEditor1->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(Form2->HexEditor1->rect().contains(cell));

        // Where the room is again, the window takes its own size and places back.
        g_area = QRect(0, 0, 1280, 1024);
        Form2->PlaceFrameAt({233, 92});
        QTRY_COMPARE(Form2->frameGeometry().topLeft(), QPoint(233, 92));
        QCOMPARE(Form2->Client()->size(), QSize(672, 611));
        QCOMPARE(Form2->ClientView()->size(), QSize(672, 611));
        QCOMPARE(Form2->HexEditor1->geometry(), QRect(0, 0, 649, 577));
        QCOMPARE(Form2->ScrollBar1->geometry(), QRect(653, 0, 16, 577));
        QCOMPARE(Form2->Label1->pos(), QPoint(0, 578));
        QCOMPARE(Form2->Edit1->geometry(), QRect(0, 592, 97, 21));
        QCOMPARE(Form2->Edit2->geometry(), QRect(112, 592, 97, 21));
        QCOMPARE(Form2->CheckBox1->y(), 592);
    }

    void aNormalModeOpeningOnALowScreen()
    {
        g_area = QRect(0, 0, 1024, 480);
        AvailableAreaSource() = &FakeArea;
        OpenInHexEditor(app, app.WriteFile("disk.img", PatternBytes(3000)), kNormalMode);
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY(g_area.contains(Form2->frameGeometry()));
        QCOMPARE(Form2->Client()->width(), 649);
        QCOMPARE(Form2->ClientView()->size(), Form2->Client()->size());   // shorter, nothing to scroll
        QVERIFY(g_area.contains(ShownOnScreen(Form2->CheckBox1)));
        QVERIFY(g_area.contains(ShownOnScreen(Form2->Edit1)));
        // A sector-mode opening afterwards: the window's own width, still inside the area.
        OpenInHexEditor(app, app.WriteFile("other.img", PatternBytes(3000)), kSectorMode);
        QCOMPARE(Form2->Client()->width(), 672);
        QTRY_VERIFY(g_area.contains(Form2->frameGeometry()));
        QVERIFY(g_area.contains(ShownOnScreen(Form2->ScrollBar1)));
    }

    void theOtherWindowsStayInsideASmallArea()
    {
        g_area = QRect(0, 0, 640, 300);
        AvailableAreaSource() = &FakeArea;
        ShowMainWindow();
        Form3->ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QTRY_VERIFY(g_area.contains(Form3->frameGeometry()));
        QVERIFY(g_area.contains(Form1->frameGeometry()));
        QCOMPARE(Form3->Client()->size(), QSize(273, 222));   // it fits: its own size
    }
};

QTEST_MAIN(tst_Screens)
#include "tst_screens.moc"
