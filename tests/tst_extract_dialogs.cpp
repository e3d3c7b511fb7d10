// "Extract bytes" through the real Qt dialogs, driven as a person would: the menus are clicked, the
// file dialogs and prompts are typed into and their buttons pressed, and the boxes are read from the
// screen.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "app/Startup.h"
#include "core/RescueMapFile.h"
#include "platform/FileDialogs.h"
#include "platform/QtDialogServices.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// What a step saw of a file dialog before it typed into it.
struct SeenFileDialog {
    // The fields keep these defaults when the step meets something other than a QFileDialog.
    QString title;
    QString folder;
    QString name;
    bool widgetBased = false;
};

// Makes a step that runs later, while the dialog is open. The caller's SeenFileDialog is written
// through a plain pointer, so it must outlive the driver's run; the tests declare it before the
// driver.
ModalDriver::Step LookThenType(SeenFileDialog* seen, const QString& name)
{
    return [seen, name](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen->title = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            // With this option Qt builds the dialog from its own widgets, which is what lets a
            // step find the name field below and type into it.
            seen->widgetBased = dialog->testOption(QFileDialog::DontUseNativeDialog);
            // "fileNameEdit" is the object name Qt gives the name field inside its own file
            // dialog; a native dialog has no such child.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                seen->name = edit->text();
        }
        // Typing comes after the look, because it replaces the proposed name that seen->name has
        // to hold. TypeFileName makes a step, which is run at once on the same dialog.
        ModalDriver::TypeFileName(name)(modal);
    };
}

// What a step saw of a message box before it pressed "OK".
struct SeenBox {
    QString caption;
    QString text;
    // Starts as NoIcon, which differs from the Question and Critical icons the tests expect, so a
    // box that was not read fails their compare.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The captions are appended, so use a fresh SeenBox for each box; a second read into the same
    // one would double the list.
    QStringList buttons;
};

// Makes a step that copies the box's contents into seen and then presses the button with the
// caption press. As with LookThenType, seen must outlive the driver's run.
ModalDriver::Step ReadBox(SeenBox* seen, const QString& press = QStringLiteral("OK"))
{
    return [seen, press](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Nothing is pressed for a modal that is not a message box, and seen stays at its
        // defaults.
        if (!box)
            return;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        // Pressed last, since the press ends the box and everything must be read while it is still
        // up.
        ModalDriver::ClickButton(press)(modal);
    };
}

// Clicks an item of a menu bar; for a menu, then clicks the item of the menu that opened.
void ClickMenu(QMenuBar* bar, QAction* item, QMenu* menu = nullptr, QAction* entry = nullptr)
{
    // actionGeometry gives the item's rectangle in the bar's own coordinates, which is what
    // mouseClick expects. An item without a menu, such as Retry1, is run by this click alone.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
    if (menu && entry) {
        // The opened menu must be on the screen before its item can be clicked. When the wait
        // fails, QVERIFY records it and leaves this helper, not the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
}

}  // namespace

// Two steps share state through OpenDialog1, SaveDialog1, StartByte and EndByte:
// ChooseExtractBytes fills them through the dialogs, and ChooseExtract copies what they describe.
// Some tests fill them directly and go straight to the second step. Modal dialogs hold up the
// click that opens them, so a driver must have its steps and be started before that click.
class tst_ExtractDialogs : public QObject {
    Q_OBJECT
    AppFixture app;
    // A member, so that the pointer handed to SetDialogs in init stays valid for the whole test.
    QtDialogServices real;

    // Returns once the command's dialogs have been answered or cancelled, so the tests can check
    // the driver's log directly afterwards.
    void ChooseExtractBytes()
    {
        ClickMenu(Form1->MenuBar(), Form1->Outils1->menuAction(), Form1->Outils1, Form1->Extract1);
    }

    // Form3 must already be shown, either by a completed ChooseExtractBytes or by ShowInFront. Its
    // Extract1 is an item of the menu bar itself and is not the Extract1 of Form1's menu.
    void ChooseExtract()
    {
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        ClickMenu(Form3->MenuBar(), Form3->Extract1);
    }

private slots:
    void init()
    {
        app.SetUp();
        SetDialogs(&real);
        ShowMainWindow();
        // The tests click by position, so the window has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup()
    {
        // Put back before TearDown: a real box opened during it would wait for a click that no
        // driver gives.
        SetDialogs(&app.dialogs);
        app.TearDown();
    }

    void extractEndToEnd()
    {
        const QByteArray bytes = PatternBytes(100000, 11);
        const QString source = app.WriteFile("src.bin", bytes);
        SeenFileDialog openSeen, saveSeen;
        ModalDriver driver;
        // The steps answer the dialogs in the order they open: source, first position, end
        // position, destination. The end is exclusive, so 1000 and 71000 give 71000 - 1000 = 70000
        // bytes, the last one at 70999.
        driver.Then(LookThenType(&openSeen, source))
            .Then(ModalDriver::TypeAndConfirm("1000"))
            .Then(ModalDriver::TypeAndConfirm("71000"))
            .Then(LookThenType(&saveSeen, app.Path("part.bin")));
        driver.Start();
        ChooseExtractBytes();

        QCOMPARE(driver.unexpected, QStringList());
        // The log holds the title of each dialog in the order it was met, so this checks both the
        // sequence and the captions.
        QCOMPARE(driver.log, (QStringList{"Open file to extract bytes from", "byte debut", "byte fin",
                                          "Select destination file"}));
        QVERIFY(openSeen.widgetBased);
        QCOMPARE(openSeen.folder, QDir::homePath());
        QVERIFY(openSeen.name.isEmpty());
        QVERIFY(saveSeen.widgetBased);
        QCOMPARE(saveSeen.folder, QDir::homePath());
        QCOMPARE(saveSeen.name, QString("dump"));
        QCOMPARE(StartByte, 1000);
        QCOMPARE(EndByte, 71000);
        QVERIFY(Form3->isVisible());

        ChooseExtract();
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(app.ReadFile("part.bin"), bytes.mid(1000, 70000));
        // Edit10 shows the end position in the source, 71000, while Edit9 and Edit11 show the
        // number of bytes, 70000.
        QCOMPARE(Form3->Edit9->text(), QString("70000"));
        QCOMPARE(Form3->Edit10->text(), QString("71000"));
        QCOMPARE(Form3->Edit11->text(), QString("70000"));
        // The command leaves no title behind in these shared objects, although its dialogs had one
        // on the screen.
        QVERIFY(OpenDialog1->Title.isEmpty());
        QVERIFY(SaveDialog1->Title.isEmpty());
    }

    void cancelledPromptGivesItsDefault_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the Annuler button") << false;
        QTest::newRow("the Escape key") << true;
    }
    // Cancelling a number prompt does not end the command: it stands for 0 and the next dialog
    // still opens. With 0 for both positions the whole source is copied.
    void cancelledPromptGivesItsDefault()
    {
        QFETCH(bool, escape);
        const QByteArray bytes = PatternBytes(5000);
        const QString source = app.WriteFile("src.bin", bytes);
        const ModalDriver::Step cancel =
            escape ? ModalDriver::PressKey(Qt::Key_Escape) : ModalDriver::ClickButton(QStringLiteral("Annuler"));
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(cancel)
            .Then(cancel)
            .Then(ModalDriver::TypeFileName(app.Path("whole.bin")));
        driver.Start();
        // Values other than 0, so the compares below prove that the cancelled prompts stored their
        // default and did not just leave an old 0.
        StartByte = 12;
        EndByte = 34;
        ChooseExtractBytes();
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log.size(), 4);
        QCOMPARE(StartByte, 0);
        QCOMPARE(EndByte, 0);
        ChooseExtract();
        QVERIFY(app.ReadFile("whole.bin") == bytes);
    }

    void cancelledFileDialogEndsSilently_data()
    {
        QTest::addColumn<bool>("atSource");
        QTest::newRow("open dialog") << true;
        QTest::newRow("save dialog") << false;
    }
    // Cancelling either file dialog ends the command with no box, no window and no change to the
    // destination chosen before.
    void cancelledFileDialogEndsSilently()
    {
        QFETCH(bool, atSource);
        const QString source = app.WriteFile("src.bin", PatternBytes(5000));
        const QString destination = app.WriteFile("out.bin", "keep me");
        SaveDialog1->FileName = destination;   // chosen in an earlier command
        ModalDriver driver;
        // To reach the save dialog, the source and both positions must be answered first, which
        // makes four dialogs in the log instead of one.
        if (!atSource) {
            driver.Then(ModalDriver::TypeFileName(source))
                .Then(ModalDriver::TypeAndConfirm("1"))
                .Then(ModalDriver::TypeAndConfirm("2"));
        }
        driver.Then(ModalDriver::CancelFileDialog());
        driver.Start();
        ChooseExtractBytes();

        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log.size(), atSource ? 1 : 4);
        QCOMPARE(driver.log.constLast(), atSource ? QString("Open file to extract bytes from")
                                                  : QString("Select destination file"));
        QVERIFY(!Form3->isVisible());
        QCOMPARE(app.ReadFile("out.bin"), QByteArray("keep me"));
        QCOMPARE(SaveDialog1->FileName, destination);
        // The two files are src.bin and out.bin, so the cancelled command added none beside them.
        QCOMPARE(QDir(app.Path("")).entryList(QDir::Files).size(), 2);
    }

    // A cut rescue: the first half of the source in the destination, its map saying so and the rest
    // not tried; mapText, when given, takes the map's place.
    void CutRescue(const QString& source, const QByteArray& bytes, const QByteArray& mapText = {})
    {
        // For the 200000 bytes of resumeQuestion this is 100000: positions 0 to 99999 are rescued
        // and the other 100000 are left to read.
        const std::int64_t half = bytes.size() / 2;
        app.WriteFile("out.bin", bytes.left(half));
        MapContent content{RescueMap(bytes.size()), {half, MapPhase::Copying, 1}};
        content.map.Set(0, half, AreaStatus::Rescued);
        // The map text names the same source, destination and range as the fields set below. An
        // empty mapText selects this built map, so an empty map file cannot be asked for here.
        app.WriteFile("out.bin.map", !mapText.isEmpty() ? mapText
                                                        : MapText(content, {source, app.Path("out.bin"), app.Path("out.bin.map"), 0,
                                                                            bytes.size(), QDateTime::currentDateTime()}));
        // Set directly, in place of the prompts. StartByte and EndByte at 0 mean the whole source,
        // which matches the map's range of 0 to bytes.size().
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        // Needed because ChooseExtract waits for this window before it clicks.
        Form3->ShowInFront();
    }

    // The question before a cut rescue goes on, answered with the mouse: "OK" goes on in place,
    // "Annuler" copies afresh; both end with the whole source.
    void resumeQuestion_data()
    {
        QTest::addColumn<QString>("press");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Annuler") << "Annuler";
    }
    void resumeQuestion()
    {
        QFETCH(QString, press);
        const QByteArray bytes = PatternBytes(200000, 3);
        const QString source = app.WriteFile("src.bin", bytes);
        CutRescue(source, bytes);
        SeenBox seen;
        ModalDriver driver;
        driver.Then(ReadBox(&seen, press));
        driver.Start();
        ChooseExtract();
        // Lets events run until the driver has no steps left, so seen is filled before it is
        // checked.
        QVERIFY(QTest::qWaitFor([&] { return driver.Done(); }));
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(seen.caption, QString("Confirmation"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, (QStringList{"OK", "Annuler"}));
        QVERIFY2(seen.text.startsWith("Reprendre le sauvetage dans " + app.Path("out.bin") + " ? Il reste 100000 octets"),
                 qPrintable(seen.text));
        QCOMPARE(app.ReadFile("out.bin"), bytes);
        // Both answers end with every byte read, so no map remains.
        QVERIFY(!app.Exists("out.bin.map"));
        // The resumed copy counts from where the cut one stood; the fresh one from the start.
        QCOMPARE(Form3->Edit11->text(), QString("200000"));
    }

    // A map that cannot be taken is named in the plain box; the copy goes on afresh.
    void notFittingMapIsNamed()
    {
        const QByteArray bytes = PatternBytes(50000, 4);
        const QString source = app.WriteFile("src.bin", bytes);
        CutRescue(source, bytes, "garbage\n");
        SeenBox seen;
        ModalDriver driver;
        driver.Then(ReadBox(&seen));
        driver.Start();
        ChooseExtract();
        QVERIFY(QTest::qWaitFor([&] { return driver.Done(); }));
        QCOMPARE(driver.unexpected, QStringList());
        // A single button: this box informs, where the resume question offers "OK" and "Annuler".
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QVERIFY2(seen.text.startsWith("La carte " + app.Path("out.bin.map") + " n'est pas reprise : "), qPrintable(seen.text));
        QCOMPARE(app.ReadFile("out.bin"), bytes);
        // The fresh copy neither overwrites nor removes the map it could not take.
        QCOMPARE(app.ReadFile("out.bin.map"), QByteArray("garbage\n"));
    }

    // "Skip ahead" is checked and unchecked with the mouse in the window's Options menu.
    void skipAheadIsACheckItem()
    {
        Form3->ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QVERIFY(!SkipAheadOn());
        ClickMenu(Form3->MenuBar(), Form3->Options1->menuAction(), Form3->Options1, Form3->Skipahead1);
        QVERIFY(Form3->Skipahead1->isChecked());
        // SkipAheadOn follows the menu item's check mark, so both are compared after the click.
        QVERIFY(SkipAheadOn());
        ClickMenu(Form3->MenuBar(), Form3->Options1->menuAction(), Form3->Options1, Form3->Skipahead1);
        QVERIFY(!SkipAheadOn());
    }

    void conversionErrorBox()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(5000));
        SeenBox seen;
        ModalDriver driver;
        // No steps follow the box: a number that cannot be converted ends the command before the
        // second prompt and the save dialog. The blank after 42 is enough to make it fail.
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(ModalDriver::TypeAndConfirm("42 "))
            .Then(ReadBox(&seen));
        driver.Start();
        // A value to recognise: StartByte must still be 3 afterwards, so the failed conversion
        // stored nothing.
        StartByte = 3;
        ChooseExtractBytes();

        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log, (QStringList{"Open file to extract bytes from", "byte debut", "tessevo"}));
        QCOMPARE(seen.text, QString("'42 ' n'est pas une valeur entière correcte."));
        QCOMPARE(seen.caption, QString("tessevo"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QCOMPARE(StartByte, 3);
        QVERIFY(!Form3->isVisible());
    }

    void saveDialogAddsTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // The added extension is .dmp, so "copy" becomes "copy.dmp"; a name that has an extension
        // already stays as typed.
        QTest::newRow("a name without an extension") << "copy" << "copy.dmp";
        QTest::newRow("a name with an extension") << "copy.bin" << "copy.bin";
    }
    void saveDialogAddsTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        const QByteArray bytes = PatternBytes(3000);
        const QString source = app.WriteFile("src.bin", bytes);
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(ModalDriver::TypeAndConfirm("0"))
            .Then(ModalDriver::TypeAndConfirm("0"))
            .Then(ModalDriver::TypeFileName(app.Path(typed)));
        driver.Start();
        ChooseExtractBytes();
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log.size(), 4);
        // FileName must hold the completed name, because the copy started below writes to it.
        QCOMPARE(SaveDialog1->FileName, app.Path(chosen));
        ChooseExtract();
        QVERIFY(app.ReadFile(chosen) == bytes);
    }

    // The retry passes typed into the real prompt, the retry clicked in the menu bar; then a retry
    // without its map says so in the real box.
    void retryThroughTheRealDialogs()
    {
        const QByteArray bytes = PatternBytes(100000, 4);
        const QString source = app.WriteFile("src.bin", bytes);
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        Form3->ShowInFront();
        {
            // The fault lasts as long as this block. The retry after it reads the source without
            // errors and can fill the gap.
            FaultySystem firstPass;
            // One bad byte costs its whole block of 32768: position 50000 lies in the block from
            // 32768 to 65535, which the map keeps for the retry.
            firstPass.FailReads(source, 50000, 1);
            ChooseExtract();
        }
        QVERIFY(QFile::exists(app.Path("out.bin.map")));
        {
            ModalDriver driver;
            driver.Then(ModalDriver::TypeAndConfirm("2"));
            driver.Start();
            // This item opens the prompt that takes the "2". The retry on the next line opens no
            // dialog, so the log holds one entry.
            ClickMenu(Form3->MenuBar(), Form3->Options1->menuAction(), Form3->Options1, Form3->Passes1);
            ClickMenu(Form3->MenuBar(), Form3->Retry1);
            QCOMPARE(driver.unexpected, QStringList());
            QCOMPARE(driver.log, QStringList{"Retry!"});
            QCOMPARE(Form3->Passes1Tag, 2);
        }
        QFile out(app.Path("out.bin"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(out.readAll() == bytes);
        // The retry recovered the last missing block, so the map is gone, which is also what the
        // second retry below needs to meet.
        QVERIFY(!QFile::exists(app.Path("out.bin.map")));

        SeenBox seen;
        ModalDriver again;
        again.Then(ReadBox(&seen));
        again.Start();
        Form3->Retry1->trigger();   // a second click at the same place would be a double click
        QCOMPARE(again.unexpected, QStringList());
        QCOMPARE(again.log, QStringList{"tessevo"});
        QCOMPARE(seen.text, "Relecture impossible, carte " + app.Path("out.bin.map") +
                                " : aucune carte (faites d'abord Extract!)");
        QCOMPARE(seen.buttons, QStringList{"OK"});
    }
};

// Supplies main with a QApplication and runs the private slots as tests, with init and cleanup
// around every data row. A slot ending in _data supplies the rows for the test of the same name.
QTEST_MAIN(tst_ExtractDialogs)
#include "tst_extract_dialogs.moc"
