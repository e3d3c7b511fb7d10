// The program on a desktop: the tool windows' frames where the windows are placed, with every caption
// bar on the screen; what start-up sets on the application (the icon on every window, Qt's French
// catalogue in the file dialogs); the icon files the same drawing as the windows' icon.
//
// On a real X server with a window manager (TESSEVO_TEST_PLATFORM=xcb) the frame tests see real frames.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "app/Startup.h"
#include "platform/QtCatalogue.h"
#include "platform/QtDialogServices.h"
#include "platform/ToolWindow.h"
#include "hexedit/Form2.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QXmlStreamReader>

#include <memory>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The launcher is <name>.desktop; the windows are tied to it by that name.
const QString kDesktopName = QStringLiteral("tessevo");
// The software centres' description is <id>.metainfo.xml, under a reverse domain name; it names the launcher.
const QString kAppId = QStringLiteral("org.example.tessevo");

ToolWindow* ToolWindowNamed(const QString& name)
{
    const QHash<QString, ToolWindow*> windows{{"Form2", Form2}, {"Form3", Form3}, {"Form4", Form4}, {"Form5", Form5}};
    return windows.value(name);
}

// Shows a window and lets the window manager frame it.
bool ShowFramed(QWidget* window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(50);
    return true;
}

// Largest difference of one colour channel between two images of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

}  // namespace

class tst_Desktop : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- Window frames ----

    void toolWindowFramesStandAtTheirPositions_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("Extract") << "Form3" << QPoint(696, 16);
        QTest::newRow("Checksum") << "Form4" << QPoint(696, 262);
        QTest::newRow("Merge") << "Form5" << QPoint(684, 359);
        QTest::newRow("Hex editor") << "Form2" << QPoint(233, 92);
    }
    void toolWindowFramesStandAtTheirPositions()
    {
        QFETCH(QString, window);
        QFETCH(QPoint, topLeft);
        ToolWindow* tool = ToolWindowNamed(window);
        QCOMPARE(tool->frameGeometry().topLeft(), topLeft);   // before it is shown
        QVERIFY(ShowFramed(tool));
        QTRY_COMPARE(tool->frameGeometry().topLeft(), topLeft);   // the frame's corner, not the client's
        QVERIFY(tool->geometry().top() >= tool->frameGeometry().top());
    }

    void mainWindowFrameIsCentred()
    {
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const QPoint centre = Form1->screen()->availableGeometry().center();
        QTRY_VERIFY((Form1->frameGeometry().center() - centre).manhattanLength() <= 2);
    }

    void captionBarsStayOnTheScreen_data()
    {
        // Points relative to the screen's work area: its top-left corner, and past its bottom-right.
        QTest::addColumn<QPoint>("fromTopLeft");
        QTest::addColumn<bool>("pastBottomRight");
        QTest::newRow("above and left of the screen") << QPoint(-40, -30) << false;
        QTest::newRow("above the screen") << QPoint(100, -4) << false;
        QTest::newRow("past the right and bottom edges") << QPoint(-10, -10) << true;
    }
    void captionBarsStayOnTheScreen()
    {
        QFETCH(QPoint, fromTopLeft);
        QFETCH(bool, pastBottomRight);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint wanted = (pastBottomRight ? area.bottomRight() - fromTopLeft : area.topLeft() + fromTopLeft);
        Form4->PlaceFrameAt(wanted);
        QVERIFY(ShowFramed(Form4));
        QTRY_VERIFY(Form4->frameGeometry().top() >= area.top());
        const QRect frame = Form4->frameGeometry();
        QVERIFY(frame.left() >= area.left());
        QVERIFY(frame.left() <= area.right() + 1 - frame.width() / 3);
        QVERIFY(frame.top() <= area.bottom() + 1 - frame.height() / 3);
        if (!pastBottomRight)
            QCOMPARE(frame.left(), std::max(wanted.x(), area.left()));
    }

    void aWindowShownAgainStaysWhereTheUserLeftIt()
    {
        QVERIFY(ShowFramed(Form5));
        QTRY_COMPARE(Form5->frameGeometry().topLeft(), QPoint(684, 359));
        Form5->move(200, 150);   // as when dragged by its caption bar
        QTRY_COMPARE(Form5->frameGeometry().topLeft(), QPoint(200, 150));
        QVERIFY(Form5->close());
        QVERIFY(ShowFramed(Form5));
        QTest::qWait(100);
        QCOMPARE(Form5->frameGeometry().topLeft(), QPoint(200, 150));
    }

    // ---- What a command brings up ----

    void aCommandBringsItsWindowUpActive_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("Extract bytes") << "Extract1" << "Form3";
        QTest::newRow("HexaEdit") << "HexaEdit1" << "Form2";
        QTest::newRow("Concat 2 files") << "Concat1" << "Form5";
        QTest::newRow("CRC32") << "Checksum1" << "Form4";
    }
    void aCommandBringsItsWindowUpActive()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        const QString first = app.WriteFile("first.bin", PatternBytes(100));
        const QString second = app.WriteFile("second.bin", PatternBytes(50));
        const QString destination = app.Path("out.dmp");
        auto run = [&] {
            if (command == "Extract1") {
                app.dialogs.AnswerFile(first);
                app.dialogs.AnswerPrompt("0");
                app.dialogs.AnswerPrompt("0");
                app.dialogs.AnswerFile(destination);
                Form1->Extract1->trigger();
            } else if (command == "HexaEdit1") {
                app.dialogs.AnswerFile(first);
                Form1->HexaEdit1->trigger();
            } else if (command == "Concat1") {
                app.dialogs.AnswerFile(first);
                app.dialogs.AnswerFile(second);
                app.dialogs.AnswerFile(destination);
                Form1->Concat1->trigger();
            } else {
                app.dialogs.AnswerFile(first);
                Form1->Checksum1->trigger();
            }
        };
        ToolWindow* tool = ToolWindowNamed(window);
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        run();
        QVERIFY(QTest::qWaitForWindowActive(tool));
        // The window stays on screen; the main window is active again, as when a dialog of the next
        // command closes and hands the activation back to it.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        run();
        QVERIFY(QTest::qWaitForWindowActive(tool));
        QCOMPARE(QApplication::activeWindow(), tool);
        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    void captionFieldsTakeNoFocus_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("Extract") << "Form3" << QStringList{"Edit1", "Edit3", "Edit4", "Edit5", "Edit6"};
        QTest::newRow("Checksum") << "Form4" << QStringList{"Edit1", "Edit3"};
        QTest::newRow("Merge") << "Form5" << QStringList{"Edit1", "Edit3"};
    }
    void captionFieldsTakeNoFocus()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, captions);
        ToolWindow* tool = ToolWindowNamed(window);
        tool->ShowInFront();
        QVERIFY(QTest::qWaitForWindowActive(tool));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(!focus || !captions.contains(focus->objectName()));
        for (const QString& name : captions) {
            auto* caption = tool->findChild<QLineEdit*>(name);
            QVERIFY(caption);
            QCOMPARE(caption->focusPolicy(), Qt::NoFocus);
            QTest::mouseClick(caption, Qt::LeftButton);
            QVERIFY(!caption->hasFocus());
        }
        // Tab goes round the other fields only.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(tool->windowHandle(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            QVERIFY(!now || !captions.contains(now->objectName()));
        }
    }

    // ---- The icon ----

    void theIconFilesAreTheWindowsDrawing_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : kProgramIconSizes)
            QTest::addRow("%d pixels", size) << size;
    }
    void theIconFilesAreTheWindowsDrawing()
    {
        // The file the build wrote at each size, in the icon theme's folder for that size, is what the
        // main window carries at that size.
        QFETCH(int, size);
        const QString name = QStringLiteral(TESSEVO_DIST_DIR "/hicolor/%1x%1/apps/tessevo.png").arg(size);
        const QImage png(name);
        QVERIFY2(!png.isNull(), qPrintable(name));
        QCOMPARE(png.size(), QSize(size, size));
        QCOMPARE(LargestDifference(png, Form1->windowIcon().pixmap(size, size).toImage()), 0);
    }

    void theIconSizesAreTheUsualOnes()
    {
        // What desktops look for: 16 to 256 pixels, and the scalable drawing.
        QCOMPARE(QList<int>(kProgramIconSizes.begin(), kProgramIconSizes.end()),
                 (QList<int>{16, 24, 32, 48, 64, 128, 256}));
        QCOMPARE(Form1->windowIcon().availableSizes().size(), qsizetype(kProgramIconSizes.size()));
    }

    void theScalableIconIsTheSameDrawing()
    {
        // The SVG the build wrote is the program's, well formed, 48 units square, and drawn by another
        // renderer it is the same picture as the 48-pixel file.
        QFile file(QStringLiteral(TESSEVO_DIST_DIR "/hicolor/scalable/apps/tessevo.svg"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray svg = file.readAll();
        QCOMPARE(svg, ProgramIconSvg());
        QXmlStreamReader reader(svg);
        int shapes = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"rect")
                ++shapes;
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(shapes > 1);
        const QImage png(QStringLiteral(TESSEVO_DIST_DIR "/hicolor/48x48/apps/tessevo.png"));
        QCOMPARE(png.size(), QSize(48, 48));
        const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        if (rsvg.isEmpty())
            QSKIP("rsvg-convert (librsvg2-bin) is not installed: the SVG is not drawn by another renderer");
        QProcess convert;
        convert.start(rsvg, {"--width=48", "--height=48", "--format=png"});
        QVERIFY(convert.waitForStarted());
        convert.write(svg);
        convert.closeWriteChannel();
        QVERIFY(convert.waitForFinished());
        QCOMPARE(convert.exitCode(), 0);
        const QImage drawn = QImage::fromData(convert.readAllStandardOutput(), "PNG");
        QCOMPARE(drawn.size(), QSize(48, 48));
        // Two antialiasing renderers differ a little along the edges, never in a shape or a colour.
        QVERIFY2(LargestDifference(drawn, png) <= 48, qPrintable(QString::number(LargestDifference(drawn, png))));
    }

    // ---- The launcher and the software centres' description ----

    void theLauncherAndTheDescriptionShareTheWindowsName()
    {
        // The launcher's file and the description's id, launchable and icon carry the name start-up
        // gives the windows (the last test here checks that).
        const QString id = kAppId;
        QVERIFY(id.count(u'.') >= 2);   // reverse domain name, as software centres want it
        const QString launcher = QFINDTESTDATA("../dist/" + kDesktopName + ".desktop");
        QVERIFY2(!launcher.isEmpty(), qPrintable(kDesktopName + ".desktop"));
        QFile desktop(launcher);
        QVERIFY(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(desktop.readAll()).split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("Icon=tessevo")));

        QFile metainfo(QStringLiteral(TESSEVO_DIST_DIR "/%1.metainfo.xml").arg(id));
        QVERIFY2(metainfo.open(QIODevice::ReadOnly), qPrintable(metainfo.fileName()));
        QXmlStreamReader reader(&metainfo);
        QHash<QString, QString> texts;   // the first text of each element
        QStringList images;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString element = reader.name().toString();
            if (!QStringList{"id", "launchable", "icon", "binary", "name", "image"}.contains(element))
                continue;
            const QString text = reader.readElementText().simplified();
            if (!texts.contains(element))
                texts.insert(element, text);
            if (element == u"image")
                images << text;
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(texts.value("id"), id);
        QCOMPARE(texts.value("launchable"), kDesktopName + ".desktop");
        QCOMPARE(texts.value("icon"), QString("tessevo"));
        QCOMPARE(texts.value("binary"), QString("tessevo"));
        QCOMPARE(texts.value("name"), QString("Tessevo"));
        // The README's picture, by its file name.
        QCOMPARE(images.size(), 1);
        QVERIFY2(images[0].endsWith(u"/images/tessevo-at-work.png"), qPrintable(images[0]));
        QVERIFY(!QFINDTESTDATA("../doc/images/tessevo-at-work.png").isEmpty());
    }

    // ---- Qt's own words in the file dialogs ----

    void fileDialogsSpeakFrenchWithQtsCatalogue()
    {
        std::unique_ptr<QTranslator> catalogue(InstallQtFrenchCatalogue());
        if (!catalogue)
            QSKIP("Qt's French catalogue (qt6-translations-l10n) is not installed");
        const QLocale before;
        UseFrenchLocale();
        app.WriteFile("disk.bin", PatternBytes(300000));
        QtDialogServices real;
        SetDialogs(&real);
        QStringList heads, tips, labels, row;
        QList<int> cut;   // columns whose head does not fit
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!view)
                return;
            (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; });
            QTest::qWait(200);   // the types and sizes come from a thread of their own
            for (int column = 0; column < view->model()->columnCount(view->rootIndex()); ++column) {
                heads << view->model()->headerData(column, Qt::Horizontal).toString();
                row << view->model()->index(0, column, view->rootIndex()).data().toString();
                if (column > 0 && view->header()->sectionSize(column) < view->header()->sectionSizeHint(column))
                    cut << column;
            }
            for (const char* name : {"backButton", "forwardButton", "toParentButton", "newFolderButton",
                                     "listModeButton", "detailModeButton"}) {
                if (auto* button = modal->findChild<QToolButton*>(QString::fromLatin1(name)))
                    tips << button->toolTip();
            }
            for (QLabel* label : modal->findChildren<QLabel*>())
                labels << label->text();
            ModalDriver::CancelFileDialog()(modal);
        });
        driver.Start();
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::Open;
        request.title = QStringLiteral("Open file to extract bytes from");
        request.initialDir = app.Path(QString());
        QVERIFY(!real.RunFileDialog(request));
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        SetDialogs(&app.dialogs);
        QLocale::setDefault(before);
        QCoreApplication::removeTranslator(catalogue.get());

        QCOMPARE(heads.mid(0, 4), (QStringList{"Nom", "Taille", "Type", "Dernière modification"}));
        QVERIFY2(cut.isEmpty(), "a column head is cut short");
        // The file's type in French too: it comes from the system's MIME database, by the locale.
        QCOMPARE(row.value(0), QString("disk.bin"));
        QCOMPARE(row.value(2), QString("inconnu"));
        // Its size and date as the program's locale writes them, not in the system's English.
        const QLocale french(QLocale::French, QLocale::France);
        QCOMPARE(row.value(1), french.formattedDataSize(300000));
        QCOMPARE(row.value(3), french.toString(QFileInfo(app.Path("disk.bin")).lastModified(), QLocale::ShortFormat));
        QCOMPARE(tips.size(), 6);
        for (const char* english : {"Back", "Forward", "Parent Directory", "Create New Folder", "List View",
                                    "Detail View"})
            QVERIFY2(!tips.contains(QString::fromLatin1(english)), english);
        // The captions the program sets itself stay as they are.
        QVERIFY2(labels.contains(QStringLiteral("Regarder dans :")), qPrintable(labels.join(" | ")));
        QVERIFY2(labels.contains(QStringLiteral("Nom du fichier :")), qPrintable(labels.join(" | ")));
    }

    void fileDialogsGiveTheNamesTheirRoom_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("wholeNames");   // the list is wide enough for the longest name
        QTest::newRow("names a little long") << QStringList{"cancellation-receipts-2026.bin", "disk.img"}
                                             << true;
        QTest::newRow("a name longer than the list") << QStringList{QString(150, u'n') + ".bin", "short.bin"} << false;
    }
    void fileDialogsGiveTheNamesTheirRoom()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, wholeNames);
        std::unique_ptr<QTranslator> catalogue(InstallQtFrenchCatalogue());   // the longer heads, when there
        const QLocale before;
        UseFrenchLocale();
        for (const QString& name : names)
            app.WriteFile(name, PatternBytes(300000));
        QtDialogServices real;
        SetDialogs(&real);
        QList<int> sizes, contents;   // per column: its width, and its widest cell
        int room = 0;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!view)
                return;
            (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == names.size(); });
            QTest::qWait(300);   // the types and sizes come from a thread of their own
            room = view->viewport()->width();
            for (int column = 0; column < 4; ++column) {
                sizes << view->header()->sectionSize(column);
                int widest = 0;
                for (int row = 0; row < names.size(); ++row)
                    widest = std::max(widest, view->sizeHintForIndex(view->model()->index(row, column, view->rootIndex())).width());
                contents << widest + (column == 0 ? view->indentation() : 0);
            }
            ModalDriver::CancelFileDialog()(modal);
        });
        driver.Start();
        FileDialogRequest request;
        request.initialDir = app.Path(QString());
        QVERIFY(!real.RunFileDialog(request));
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        SetDialogs(&app.dialogs);
        QLocale::setDefault(before);
        if (catalogue)
            QCoreApplication::removeTranslator(catalogue.get());

        QCOMPARE(sizes.size(), 4);
        // The size, type and date show whole in every case.
        for (int column = 1; column < 4; ++column)
            QVERIFY2(sizes[column] >= contents[column], qPrintable(QString::number(column)));
        const int total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
        if (wholeNames) {
            QVERIFY2(sizes[0] >= contents[0], qPrintable(QString("%1 < %2").arg(sizes[0]).arg(contents[0])));
            QCOMPARE(total, room);   // and the list is filled
        } else {
            QVERIFY(sizes[0] < contents[0]);
            QVERIFY(total <= room);   // the name takes what the others leave, no more
            QVERIFY(sizes[0] >= room / 3);
        }
    }

    void startUpGivesEveryWindowTheIconAndLoadsQtsCatalogue()
    {
        // Last of the tests here: the catalogue start-up installs stays for the rest of the run.
        const bool catalogueThere =
            QTranslator().load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        SetUpApplication();
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(LargestDifference(Form3->windowIcon().pixmap(48, 48).toImage(), ProgramIconImage(48)), 0);
        QCOMPARE(QGuiApplication::desktopFileName(), kDesktopName);   // the launcher's name
        if (!catalogueThere)
            QSKIP("Qt's French catalogue (qt6-translations-l10n) is not installed");
        QCOMPARE(QLocale().language(), QLocale::French);
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QString("Nom"));
    }
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
