// The dialog services as the user meets them: the real Qt boxes, the prompt and the widget-based file
// dialogs, driven by typing and clicking into the window that is modal at the time.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "core/DialogServices.h"
#include "platform/FileDialogs.h"
#include "platform/QtDialogServices.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Reads the captions as the user sees them: hidden buttons are left out and the "&" that marks a
// shortcut letter is dropped, so "&OK" gives "OK". Call it while the window is on screen, since
// isVisible() is false for every button of a closed one.
QStringList ButtonCaptions(QWidget* window)
{
    QStringList captions;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible())
            captions << button->text().remove(u'&');
    // Button order in a Qt box depends on the platform's style. Sorting lets tests compare with a
    // fixed list such as "Annuler", "OK".
    captions.sort();
    return captions;
}

// How a person ends a box or a prompt.
enum class Answer { ClickOk, ClickCancel, Enter, Escape, CloseWindow };

// Ends a modal window in one of five ways. The two click cases look the button up by its French
// caption, and when the lookup finds none, nothing is sent and the window stays open.
void Give(QWidget* modal, Answer answer)
{
    switch (answer) {
    case Answer::ClickOk:
        if (QAbstractButton* ok = ModalDriver::Button(modal, "OK"))
            QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case Answer::ClickCancel:
        if (QAbstractButton* cancel = ModalDriver::Button(modal, "Annuler"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Answer::Enter:
        // Keys go to the child that has the focus, as real typing would. A line edit passes Return
        // on to its dialog, which then presses the default button. The window itself takes the key
        // when no child has the focus.
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
        break;
    case Answer::Escape:
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
        break;
    case Answer::CloseWindow:
        // Same route as the window's close button: Qt's dialogs treat it as a rejection, so
        // Confirm and the prompts must report a cancel.
        modal->close();
        break;
    }
}

// Types a name into a file dialog's name line as a person does: the line has the focus (the dialog
// puts a selected entry's name into the line only while the line does not), then Return.
bool TypeIntoFileDialog(QWidget* modal, const QString& name)
{
    // "fileNameEdit" is the object name Qt gives the name line of its own widget-based dialog.
    // Without that line nothing is typed and the result is false.
    auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
    if (!edit)
        return false;
    // A widget holds the keyboard focus only in the active window, so the dialog is activated
    // before setFocus.
    QApplication::setActiveWindow(modal);
    edit->setFocus(Qt::OtherFocusReason);
    // Read before any key is sent, because Return can close the dialog and take the focus away
    // with it.
    const bool focused = edit->hasFocus();
    // With everything selected, the first typed character replaces the pre-filled name: "copy"
    // typed over "dump" gives "copy", not "dumpcopy".
    edit->selectAll();
    ModalDriver::TypeText(edit, name);
    // This may already close the dialog. The second Return is therefore sent only if the dialog is
    // still visible and still the topmost modal window, so it can't land in some other window.
    QTest::keyClick(edit, Qt::Key_Return);
    // A completion list may take the first Return.
    if (modal->isVisible() && QApplication::activeModalWidget() == modal)
        QTest::keyClick(edit, Qt::Key_Return);
    return focused;
}

// What a box looked like while it was on screen.
struct SeenBox {
    // Stays false when the modal window is not a QMessageBox. In that case text, icon and
    // defaultButton keep their initial values too, while caption and buttons are still filled in.
    bool isMessageBox = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // Empty when the box has no default button.
    QString defaultButton;
};

// Builds a step that records the box and then answers it. The step runs later, from inside the
// box's own event loop, so the SeenBox is held by pointer and must live until the dialog call
// returns. The answer is copied into the step.
ModalDriver::Step Look(SeenBox* seen, Answer answer)
{
    return [seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The cast gives null for another kind of window, which is recorded here and guards the
        // message box calls below.
        seen->isMessageBox = box != nullptr;
        seen->caption = modal->windowTitle();
        seen->buttons = ButtonCaptions(modal);
        if (box) {
            seen->text = box->text();
            seen->icon = box->icon();
            if (box->defaultButton())
                seen->defaultButton = box->defaultButton()->text().remove(u'&');
        }
        // Comes last: once the box is closed its buttons are no longer visible and ButtonCaptions
        // would return an empty list.
        Give(modal, answer);
    };
}

// What the prompt looked like, then the answer: text typed into the line (replacing the selection)
// and the way it was closed.
struct SeenPrompt {
    // False when the window has no line edit. The step then returns at once, leaving the other
    // fields at their initial values and giving no answer.
    bool found = false;
    QString caption;
    QString promptLine;
    QString text;
    // The selected part of the pre-filled text, taken before typing. It equals text when the
    // prompt opens with all of it selected.
    QString selected;
    int maxLength = 0;
    bool lineHasFocus = false;
    QStringList buttons;
    QString defaultButton;
    QString afterTyping;
};

// Like Look, but for a prompt: records it, types, then answers. The SeenPrompt must outlive the
// dialog call, while the typed text and the answer are copied into the step.
ModalDriver::Step Prompt(SeenPrompt* seen, const QString& typed, Answer answer)
{
    return [seen, typed, answer](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        seen->found = edit != nullptr;
        if (!edit)
            return;
        seen->caption = modal->windowTitle();
        // The last label with a text wins, and empty ones are passed over. This gives the prompt's
        // wording as long as it is the only label with text in the window.
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                seen->promptLine = label->text();
        // Text and selection are read before TypeText, which replaces both.
        seen->text = edit->text();
        seen->selected = edit->selectedText();
        seen->maxLength = edit->maxLength();
        // QWidget::focusWidget() names the child that has, or would get, the focus in this window,
        // so the check does not depend on the window manager having activated the prompt.
        seen->lineHasFocus = modal->focusWidget() == edit;
        seen->buttons = ButtonCaptions(modal);
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->isDefault())
                seen->defaultButton = button->text().remove(u'&');
        ModalDriver::TypeText(edit, typed);
        seen->afterTyping = edit->text();
        Give(modal, answer);
    };
}

}  // namespace

// Lets Answer travel in a QVariant, which the data tables need for addColumn and QFETCH. It stands
// outside the unnamed namespace because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Answer)

class tst_Dialogs : public QObject {
    Q_OBJECT
    AppFixture app;
    // Installed by address in init(), so it is a member and lives as long as the test object.
    QtDialogServices real;

private slots:
    // Qt Test runs this before every test function and every data row. SetDialogs follows SetUp,
    // so the real services are in force when the test begins, whatever SetUp put in place.
    void init()
    {
        app.SetUp();
        SetDialogs(&real);
    }
    // Runs after a failed test as well. The fixture's scripted dialogs go back first, so a dialog
    // asked for during TearDown would reach them and not open a real modal box with nobody to
    // answer it.
    void cleanup()
    {
        SetDialogs(&app.dialogs);
        app.TearDown();
    }

    // ---- The plain box and the error box ----
    void plainAndErrorBoxes_data()
    {
        QTest::addColumn<bool>("error");
        // Both kinds of box are crossed with four ways of closing. ClickCancel is not among them
        // because these boxes have OK as their only button.
        QTest::addColumn<Answer>("answer");
        QTest::newRow("plain, OK clicked") << false << Answer::ClickOk;
        QTest::newRow("plain, Enter") << false << Answer::Enter;
        QTest::newRow("plain, Escape") << false << Answer::Escape;
        QTest::newRow("plain, closed") << false << Answer::CloseWindow;
        QTest::newRow("error, OK clicked") << true << Answer::ClickOk;
        QTest::newRow("error, Enter") << true << Answer::Enter;
        QTest::newRow("error, Escape") << true << Answer::Escape;
        QTest::newRow("error, closed") << true << Answer::CloseWindow;
    }

    // ShowError and ShowMessage return only once the box is closed, so the script has to be
    // started and given its step beforehand. The step then runs while the call is waiting, and
    // what it saw is checked afterwards.
    void plainAndErrorBoxes()
    {
        QFETCH(bool, error);
        QFETCH(Answer, answer);
        SeenBox seen;
        ModalDriver script;
        script.Start();
        script.Then(Look(&seen, answer));
        const QString text = "12 Lecture impossible (fichier ouvert ?)";
        if (error)
            Dialogs().ShowError(text);
        else
            Dialogs().ShowMessage(text);
        // Checked first, as its text tells more about what went wrong than the comparisons that
        // would fail after it.
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QVERIFY(script.Done());
        QVERIFY(seen.isMessageBox);
        QCOMPARE(seen.caption, QString("tessevo"));
        QCOMPARE(seen.text, text);   // shown as given, no period added here
        QCOMPARE(seen.icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QCOMPARE(seen.defaultButton, QString("OK"));
        // The call must not return with its box still open.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A text that looks like markup (an entry typed into a prompt, a file name) is shown as it stands,
    // tags and all, not taken for rich text. What the box shows is read as a screen reader reads it.
    void boxesShowTheirTextAsItStands_data()
    {
        QTest::addColumn<QString>("kind");
        // Each text holds a tag that Qt would take for markup if left to guess the format.
        QTest::addColumn<QString>("text");
        QTest::newRow("error, typed entry") << "error" << "'<b>5</b>' n'est pas une valeur entière correcte.";
        QTest::newRow("plain, file name") << "plain" << "23 Erreur sur: /tmp/<i>a</i>.bin";
        QTest::newRow("plain, converted text") << "plain" << "<u>x</u>=$3C753E783C2F753E set to clipboard";
        QTest::newRow("confirmation") << "confirm" << "<h1>big</h1>";
    }

    // The box's text() would return the same string however it was drawn, so comparing that would
    // prove nothing. The label's accessible name tells the two apart: for rich text Qt strips the
    // tags, and "<h1>big</h1>" would be read as "big".
    void boxesShowTheirTextAsItStands()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QString shown;
        // Set only when both the label and its accessible interface were found, so a failed lookup
        // is reported as such and not as a wrong text.
        bool found = false;
        ModalDriver script;
        script.Start();
        script.Then([&](QWidget* modal) {
            // "qt_msgbox_label" is the object name QMessageBox gives the label that holds its main
            // text.
            if (auto* label = modal->findChild<QLabel*>("qt_msgbox_label")) {
                if (QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label)) {
                    found = true;
                    shown = reader->text(QAccessible::Name);
                }
            }
            Give(modal, Answer::ClickOk);
        });
        if (kind == "error")
            Dialogs().ShowError(text);
        else if (kind == "plain")
            Dialogs().ShowMessage(text);
        else
            Dialogs().Confirm(text);
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QVERIFY(found);
        QCOMPARE(shown, text);
    }

    // The caption is the program's name, whatever it is.
    void boxCaptionFollowsTheApplicationName()
    {
        // The name belongs to the whole process. It is put back before the comparison, because a
        // failing QCOMPARE leaves the function at once and later tests would then run under
        // "autre".
        QCoreApplication::setApplicationName("autre");
        SeenBox seen;
        ModalDriver script;
        script.Start();
        script.Then(Look(&seen, Answer::ClickOk));
        Dialogs().ShowMessage("x");
        QCoreApplication::setApplicationName("tessevo");
        QCOMPARE(seen.caption, QString("autre"));
    }

    // ---- The confirmation box ----
    void confirmation_data()
    {
        QTest::addColumn<Answer>("answer");
        // What Confirm must return: true for OK, by click or as the default button on Enter, and
        // false for every other way out.
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("OK clicked") << Answer::ClickOk << true;
        QTest::newRow("Enter takes the default OK") << Answer::Enter << true;
        QTest::newRow("Annuler clicked") << Answer::ClickCancel << false;
        QTest::newRow("Escape") << Answer::Escape << false;
        QTest::newRow("closed") << Answer::CloseWindow << false;
    }

    // Checks both the returned value and the look of the box. Unlike the plain and error boxes,
    // this one has a fixed caption, "Confirmation", and not the application's name.
    void confirmation()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, confirmed);
        SeenBox seen;
        ModalDriver script;
        script.Start();
        script.Then(Look(&seen, answer));
        const bool result = Dialogs().Confirm("Overwrite 10 bytes?");
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QCOMPARE(result, confirmed);
        QVERIFY(seen.isMessageBox);
        QCOMPARE(seen.caption, QString("Confirmation"));
        QCOMPARE(seen.text, QString("Overwrite 10 bytes?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(seen.buttons, (QStringList{"Annuler", "OK"}));
    }

    // ---- The prompt ----
    void prompt_data()
    {
        QTest::addColumn<QString>("prefilled");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("accepted");
        // The caller's variable after the call: the edited text when accepted, the pre-filled text
        // when not.
        QTest::addColumn<QString>("result");
        QTest::newRow("typing replaces, OK") << "0" << "1000" << Answer::ClickOk << true << "1000";
        QTest::newRow("typing replaces, Enter") << "0" << "$FF" << Answer::Enter << true << "$FF";
        // An empty "typed" means no key is pressed, so the pre-filled text stays. It does not mean
        // the line is cleared.
        QTest::newRow("kept as it was, OK") << "32768" << "" << Answer::ClickOk << true << "32768";
        QTest::newRow("empty pre-fill, typed") << "" << "abc" << Answer::Enter << true << "abc";
        QTest::newRow("blanks are kept") << "x" << " 42 " << Answer::ClickOk << true << " 42 ";
        QTest::newRow("accented text") << "" << "é" << Answer::ClickOk << true << "é";
        QTest::newRow("Annuler") << "5" << "99" << Answer::ClickCancel << false << "5";
        QTest::newRow("Escape") << "5" << "99" << Answer::Escape << false << "5";
        QTest::newRow("closed") << "5" << "99" << Answer::CloseWindow << false << "5";
        // The limit holds for typing as well as for the pre-fill: of 300 characters, the first 255
        // are kept.
        QTest::newRow("typed past 255") << "" << QString(300, u'7') << Answer::ClickOk << true
                                        << QString(255, u'7');
        QTest::newRow("long pre-fill cut to 255") << QString(300, u'p') << "" << Answer::ClickOk << true
                                                  << QString(255, u'p');
    }

    // InputQuery takes the start text and hands back the result through the same variable, so a
    // copy of the pre-fill is passed. In the "Annuler" row the line already holds "99" when it is
    // cancelled, yet value must still be "5".
    void prompt()
    {
        QFETCH(QString, prefilled);
        QFETCH(QString, typed);
        QFETCH(Answer, answer);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        SeenPrompt seen;
        ModalDriver script;
        script.Start();
        script.Then(Prompt(&seen, typed, answer));
        QString value = prefilled;
        const bool ok = Dialogs().InputQuery("Merge into", "byte debut", value);
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QVERIFY(seen.found);
        QCOMPARE(seen.caption, QString("Merge into"));
        QCOMPARE(seen.promptLine, QString("byte debut"));
        // left(255) changes only the 300-character pre-fill. Shorter ones are returned whole.
        QCOMPARE(seen.text, prefilled.left(255));
        QCOMPARE(seen.selected, prefilled.left(255));   // all of it selected
        QVERIFY(seen.lineHasFocus);
        QCOMPARE(seen.maxLength, 255);
        QCOMPARE(seen.buttons, (QStringList{"Annuler", "OK"}));
        QCOMPARE(seen.defaultButton, QString("OK"));
        QCOMPARE(ok, accepted);
        QCOMPARE(value, result);   // on a cancel the value stays as it was
    }

    // The defaulting form: the edited text on "OK" (even empty), the default on "Annuler".
    void defaultingPrompt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("typed, OK") << "20" << Answer::ClickOk << "20";
        QTest::newRow("typed, Enter") << "x1F" << Answer::Enter << "x1F";
        // With nothing typed, OK gives back the default that was already in the line.
        QTest::newRow("untouched, OK") << "" << Answer::ClickOk << "0";
        QTest::newRow("typed, Annuler") << "20" << Answer::ClickCancel << "0";
        QTest::newRow("typed, Escape") << "20" << Answer::Escape << "0";
        QTest::newRow("typed, closed") << "20" << Answer::CloseWindow << "0";
    }

    // InputBox returns only a string, so a cancel can't be told from an OK on the untouched
    // default: both give "0" here.
    void defaultingPrompt()
    {
        QFETCH(QString, typed);
        QFETCH(Answer, answer);
        QFETCH(QString, result);
        SeenPrompt seen;
        ModalDriver script;
        script.Start();
        script.Then(Prompt(&seen, typed, answer));
        const QString value = Dialogs().InputBox("Extract bytes", "byte fin", "0");
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QCOMPARE(seen.caption, QString("Extract bytes"));
        QCOMPARE(seen.promptLine, QString("byte fin"));
        QCOMPARE(seen.text, QString("0"));
        QCOMPARE(value, result);
    }

    // A data row can't cover this, since an empty "typed" leaves the default in the line. Here
    // Delete clears it first, and OK must then return the empty text and not fall back on
    // "default".
    void defaultingPromptEmptiedThenOk()
    {
        ModalDriver script;
        script.Start();
        script.Then([](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>();
            QTest::keyClick(edit, Qt::Key_Delete);   // removes the selected default
            Give(modal, Answer::ClickOk);
        });
        QCOMPARE(Dialogs().InputBox("c", "p", "default"), QString(""));
        QVERIFY(script.unexpected.isEmpty());
    }

    // ---- File dialogs ----
    void fileDialogIsTheWidgetOne_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    // Looks at the dialog from inside while it is open, copies what it needs into local variables,
    // then cancels. The checks wait until the call has returned, since a QCOMPARE that fails
    // inside the step would leave only the step.
    void fileDialogIsTheWidgetOne()
    {
        QFETCH(bool, save);
        // The folder must exist for the dialog to open in it; missingInitialDir covers the other
        // case.
        QDir().mkpath(app.Path("start"));
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.title = "Select destination file";
        request.initialDir = app.Path("start");
        request.fileName = save ? "dump" : "";
        request.defaultExt = save ? "dmp" : "";
        bool widget = false, notNative = false, acceptSave = false;
        bool acceptCaption = false;
        QString directory, typedName, caption;
        ModalDriver script;
        script.Start();
        script.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog) {
                // Together with the visible name line this shows that Qt's own dialog is used and
                // not the desktop's.
                notNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
                acceptSave = dialog->acceptMode() == QFileDialog::AcceptSave;
                directory = dialog->directory().absolutePath();
            }
            auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
            widget = edit != nullptr && edit->isVisible();
            typedName = edit ? edit->text() : QString();
            caption = modal->windowTitle();
            // Both captions are looked up by the mode, so an open dialog with a save button's
            // caption would fail.
            acceptCaption = ModalDriver::Button(modal, save ? "Enregistrer" : "Ouvrir") != nullptr;
            if (QAbstractButton* cancel = ModalDriver::Button(modal, "Annuler"))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        // RunFileDialog can write the chosen name into the request, so a copy is kept to compare
        // with after the cancel.
        const FileDialogRequest before = request;
        QVERIFY(!Dialogs().RunFileDialog(request));
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QVERIFY(widget);
        QVERIFY(notNative);
        QCOMPARE(acceptSave, save);
        QVERIFY(acceptCaption);   // French captions: "Ouvrir" / "Enregistrer", "Annuler"
        QCOMPARE(directory, app.Path("start"));
        QCOMPARE(typedName, before.fileName);
        QCOMPARE(caption, QString("Select destination file"));
        QCOMPARE(request.fileName, before.fileName);   // a cancelled dialog hands back nothing
    }

    // A dialog that opens on a full name shows that file's folder and name.
    void fileDialogOpensOnTheFileChosenLast()
    {
        QDir().mkpath(app.Path("elsewhere"));
        const QString last = app.WriteFile("elsewhere/last.bin", "x");
        FileDialogRequest request;
        // Deliberately not the folder of the file: the full name in fileName has to win over
        // initialDir, and the name line then shows only "last.bin".
        request.initialDir = app.Path(".");
        request.fileName = last;
        QString directory, typedName;
        ModalDriver script;
        script.Start();
        script.Then([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                directory = dialog->directory().absolutePath();
            if (auto* edit = modal->findChild<QLineEdit*>("fileNameEdit"))
                typedName = edit->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!Dialogs().RunFileDialog(request));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(directory, app.Path("elsewhere"));
        QCOMPARE(typedName, QString("last.bin"));
    }

    // Whatever name is typed comes back as it stands (the save dialog adds the default extension to a
    // name without one): no question about an existing file, no check that the file or folder exists.
    void typedNameComesBack_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        // Relative to the test's folder, except that "typed" may start with "@" to give a full
        // path.
        QTest::addColumn<QString>("chosen");
        QTest::newRow("open, existing") << false << "existing.bin" << "existing.bin";
        QTest::newRow("open, missing") << false << "nothere.bin" << "nothere.bin";
        QTest::newRow("open, no extension stays without") << false << "nothere" << "nothere";
        QTest::newRow("open, missing folder") << false << "nofolder/f.bin" << "nofolder/f.bin";
        QTest::newRow("open, full name") << false << "@/full.bin" << "full.bin";
        QTest::newRow("save, no extension gets dmp") << true << "copy" << "copy.dmp";
        QTest::newRow("save, typed extension kept") << true << "copy.bin" << "copy.bin";
        QTest::newRow("save, dmp typed") << true << "copy.dmp" << "copy.dmp";
        QTest::newRow("save, existing, no question") << true << "existing.bin" << "existing.bin";
        QTest::newRow("save, missing folder") << true << "nofolder/f.bin" << "nofolder/f.bin";
        QTest::newRow("save, missing folder, no extension") << true << "nofolder/f" << "nofolder/f.dmp";
        // The dot belongs to the folder "a.d" and not to the file name, so "f" still counts as
        // having no extension and gets ".dmp".
        QTest::newRow("save, dotted folder, no extension") << true << "a.d/f" << "a.d/f.dmp";
        QTest::newRow("save, full name") << true << "@/full" << "full.dmp";
    }

    void typedNameComesBack()
    {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        // The known content shows afterwards that choosing an existing name, even for saving,
        // leaves the file alone.
        app.WriteFile("existing.bin", "keep");
        QDir().mkpath(app.Path("a.d"));
        typed.replace("@", app.Path("."));   // "@" stands for the test's folder
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.initialDir = QDir(app.Path(".")).absolutePath();
        request.defaultExt = save ? "dmp" : "";
        // The save rows start with "dump" in the line, so they also show that the typed name
        // replaces it.
        request.fileName = save ? "dump" : "";
        bool focused = false;
        ModalDriver script;
        script.Start();
        script.Then([typed, &focused](QWidget* modal) { focused = TypeIntoFileDialog(modal, typed); });
        QVERIFY(Dialogs().RunFileDialog(request));
        // If the line never had the focus, the dialog could have overwritten the typed name with
        // that of a selected entry, and the result would say little.
        QVERIFY(focused);
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        // Both sides are cleaned because a path built from "." can hold a "/./" that names the
        // same file.
        QCOMPARE(QDir::cleanPath(request.fileName), QDir::cleanPath(app.Path(chosen)));
        QCOMPARE(app.ReadFile("existing.bin"), QByteArray("keep"));
        QVERIFY(!app.Exists("nofolder"));   // a dialog creates nothing
    }

    // The save dialog confirmed on its start name gives that name with the extension.
    void saveDialogOnItsStartName()
    {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::Save;
        request.initialDir = QDir(app.Path(".")).absolutePath();
        request.defaultExt = "dmp";
        request.fileName = "dump";
        ModalDriver script;
        script.Start();
        // Nothing is typed. The save button is clicked on the name the dialog opened with, so
        // "dump" must come back as "dump.dmp" in the start folder.
        script.Then([](QWidget* modal) {
            if (QAbstractButton* save = ModalDriver::Button(modal, "Enregistrer"))
                QTest::mouseClick(save, Qt::LeftButton);
        });
        QVERIFY(Dialogs().RunFileDialog(request));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(request.fileName, app.Path("dump.dmp"));
    }

    void emptyTitleGivesTheDefaultCaption_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open") << false << "Ouvrir";
        QTest::newRow("save") << true << "Enregistrer sous";
    }

    // The request's title is left unset, so the caption must come from the dialog's kind.
    void emptyTitleGivesTheDefaultCaption()
    {
        QFETCH(bool, save);
        QFETCH(QString, caption);
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.initialDir = app.Path(".");
        ModalDriver script;
        script.Start();
        script.Then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QVERIFY(!Dialogs().RunFileDialog(request));
        QVERIFY(script.unexpected.isEmpty());
        // The whole log is compared, so a second window would fail the test as well as a wrong
        // caption.
        QCOMPARE(script.log, QStringList{caption});
    }

    // ---- The dialog steps ----
    void dialogStepSetsAndClearsTheTitle_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    // RunDialogStep gives the dialog its title only for the length of one call. The title is
    // therefore read from inside the open dialog and again after the return, when it must be empty
    // whether the user confirmed or cancelled.
    void dialogStepSetsAndClearsTheTitle()
    {
        QFETCH(bool, confirm);
        const QString source = app.WriteFile("source.bin", "x");
        OpenDialog1->InitialDir = app.Path(".");
        // An earlier choice, different from the file typed later, so that a kept name and a new
        // one can be told apart.
        OpenDialog1->FileName = app.Path("earlier.bin");
        QString titleDuring;
        ModalDriver script;
        script.Start();
        script.Then([&](QWidget* modal) {
            titleDuring = OpenDialog1->Title;
            if (confirm) {
                TypeIntoFileDialog(modal, source);
            } else if (QAbstractButton* cancel = ModalDriver::Button(modal, "Annuler")) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        const QString name = RunDialogStep(*OpenDialog1, "Open file to extract bytes from");
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(" | ")));
        QCOMPARE(titleDuring, QString("Open file to extract bytes from"));
        QCOMPARE(script.log, QStringList{"Open file to extract bytes from"});
        QCOMPARE(OpenDialog1->Title, QString());
        // A cancel is reported as an empty name, although FileName still holds the earlier one.
        QCOMPARE(name, confirm ? source : QString());
        // A cancelled dialog keeps the name chosen before.
        QCOMPARE(OpenDialog1->FileName, confirm ? source : app.Path("earlier.bin"));
    }

    // A confirmed but empty name ends the command like a cancel.
    void dialogStepWithAnEmptyName()
    {
        // The scripted dialogs stand in for the real ones, as they can confirm an empty name
        // directly. cleanup() installs the same object again, which changes nothing.
        SetDialogs(&app.dialogs);
        app.dialogs.AnswerFile("");
        // An old title must neither show in the dialog nor survive the call.
        SaveDialog1->Title = "left over";
        QCOMPARE(RunDialogStep(*SaveDialog1, "Select destination file"), QString());
        QCOMPARE(SaveDialog1->Title, QString());
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).size(), 1);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).first().caption,
                 QString("Select destination file"));
    }

    // A start folder that is gone: the dialog opens in a folder that exists and its name line shows the
    // dialog's own file name, never the missing folder's name.
    void missingInitialDir_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("open") << false << "";
        QTest::newRow("save") << true << "dump";
    }

    // The folder "gone" is never created. Which existing folder the dialog falls back on is left
    // open: the test only asks that it is a folder, and that "gone" has not been made.
    void missingInitialDir()
    {
        QFETCH(bool, save);
        QFETCH(QString, fileName);
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.initialDir = app.Path("gone");
        request.defaultExt = save ? "dmp" : "";
        request.fileName = fileName;
        QString directory, typedName;
        ModalDriver script;
        script.Start();
        script.Then([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                directory = dialog->directory().absolutePath();
            if (auto* edit = modal->findChild<QLineEdit*>("fileNameEdit"))
                typedName = edit->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!Dialogs().RunFileDialog(request));
        QVERIFY(script.unexpected.isEmpty());
        // Empty for open and "dump" for save. "gone" here would mean the last part of the missing
        // path was taken for a file name.
        QCOMPARE(typedName, fileName);
        QVERIFY2(QFileInfo(directory).isDir(), qPrintable(directory));
        QVERIFY(!app.Exists("gone"));
    }

    // The name chosen last, in a folder removed since: confirmed as it stands, it comes back unchanged.
    void lastNameInAMissingFolder_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    // Unlike in typedNameComesBack, the name is not typed: Return is pressed on what the dialog
    // shows when it opens. For save, "last.bin" already has an extension, so "dmp" must not be
    // added.
    void lastNameInAMissingFolder()
    {
        QFETCH(bool, save);
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.initialDir = app.Path(".");
        request.defaultExt = save ? "dmp" : "";
        request.fileName = app.Path("gone/last.bin");
        ModalDriver script;
        script.Start();
        script.Then([](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
            if (!edit)
                return;
            edit->setFocus();
            // If the dialog is still open and topmost after this, a second Return follows, as in
            // TypeIntoFileDialog.
            QTest::keyClick(edit, Qt::Key_Return);
            if (modal->isVisible() && QApplication::activeModalWidget() == modal)
                QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(Dialogs().RunFileDialog(request));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(QDir::cleanPath(request.fileName), QDir::cleanPath(app.Path("gone/last.bin")));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
