/*
 * Answers modal windows from a script while the command that opened them blocks in its own event
 * loop. A 20 ms timer looks at the active modal window: a new one gets the next queued step, and
 * one that comes up with the queue empty is noted in unexpected and closed. The static factories
 * return closures that find controls by object name, type or caption and send them QTest events.
 * Steps must be queued and the timer started before the command runs, since a step runs only from
 * a timer tick.
 */
#include "support/ModalDriver.h"

#include "support/AppFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tessevo::test {

namespace {

constexpr int kPollsBeforeLeftOpen = 500;   // 10 s: a guard against a hang, not a measure

void Reject(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void Click(QAbstractButton* button)
{
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

ModalDriver::ModalDriver()
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
}

ModalDriver& ModalDriver::Then(Step step)
{
    steps_.enqueue(std::move(step));
    return *this;
}

void ModalDriver::Start() { timer_.start(); }

QAbstractButton* ModalDriver::Button(QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // text() returns a copy, so taking out the mnemonic marks leaves the button's own caption
        // alone: "&Ouvrir" matches "Ouvrir".
        if (button->isVisible() && button->text().remove(u'&') == caption)
            return button;
    }
    return nullptr;
}

void ModalDriver::TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {   // QTest::keyClick takes Latin-1 only
            QTest::keyClick(widget, c.toLatin1());
        } else {
            // From 0x80 up, the character travels as the text of the event under an unknown key.
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

void ModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // This window has had its step, so its polls are only counted. At 20 ms each, the 501st finds
    // it left open and closes it.
    if (modal == handled_.data()) {
        if (++pollsOnHandled_ > kPollsBeforeLeftOpen) {
            unexpected << QStringLiteral("left open: ") + modal->windowTitle();
            Reject(modal);
        }
        return;
    }
    // A QPointer turns null when its window is destroyed, so a later window at the same address
    // still counts as new.
    handled_ = modal;
    pollsOnHandled_ = 0;
    if (steps_.isEmpty()) {
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text += QStringLiteral(": ") + box->text();
        unexpected << text;
        Reject(modal);
        return;
    }
    log << modal->windowTitle();
    // Taken off the queue before it runs, so Done() is already true while the last step is at
    // work.
    Step step = steps_.dequeue();
    step(modal);
}

ModalDriver::Step ModalDriver::TypeFileName(const QString& name)
{
    return [name](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* view = modal->findChild<QListView*>(QStringLiteral("listView"));
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!dialog || !view || !edit) {
            qWarning("TypeFileName: not a file dialog");
            return;
        }
        // A dialog opened on an existing file selects it once its folder is listed.
        if (!edit->text().isEmpty() && QFileInfo::exists(dialog->directory().filePath(edit->text()))) {
            if (!WaitUntil([view] { return view->model()->rowCount(view->rootIndex()) > 0; }))
                qWarning("TypeFileName: the dialog did not list its folder");
            // The condition never holds, so this waits its time out and lets the dialog make its
            // selection before anything is typed.
            WaitUntil([] { return false; }, 50);
        }
        // Without the focus in its name line, the dialog writes a selected file's name back into it.
        QApplication::setActiveWindow(modal);
        modal->activateWindow();
        // Up to five tries, since the dialog may write another name over the typed one; a line
        // that already holds the name is left as it is.
        for (int attempt = 0; attempt < 5 && edit->text() != name; ++attempt) {
            edit->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, name);
            // An open completer popup handles key presses itself and could take the Return meant
            // for the name line.
            if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible())
                completer->popup()->hide();
            WaitUntil([] { return false; }, 20);
        }
        if (edit->text() != name)
            qWarning("TypeFileName: the name line does not hold the typed name");
        QTest::keyClick(edit, Qt::Key_Return);
        // A Return that went astray: the accept button does the same.
        if (dialog->isVisible()) {
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* accept = box ? box->button(QDialogButtonBox::Open) : nullptr;
            // A dialog for saving has a Save button where one for opening has Open.
            if (!accept && box)
                accept = box->button(QDialogButtonBox::Save);
            if (accept)
                QTest::mouseClick(accept, Qt::LeftButton);
        }
    };
}

ModalDriver::Step ModalDriver::CancelFileDialog()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QAbstractButton* cancel = ModalDriver::Button(modal, QStringLiteral("Annuler"));
        // Without a visible button of that caption, Escape cancels the dialog instead.
        if (cancel)
            Click(cancel);
        else if (dialog)
            QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

ModalDriver::Step ModalDriver::TypeAndConfirm(const QString& text)
{
    return [text](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        if (!edit)
            return;
        QTest::keyClicks(edit, text);   // the pre-filled text is selected, so typing replaces it
        // Typing an empty text presses no key, so Delete has to remove the selected text.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        Click(ModalDriver::Button(modal, QStringLiteral("OK")));
    };
}

ModalDriver::Step ModalDriver::ClickButton(const QString& caption)
{
    return [caption](QWidget* modal) { Click(ModalDriver::Button(modal, caption)); };
}

ModalDriver::Step ModalDriver::PressKey(int key)
{
    return [key](QWidget* modal) {
        // A window in which nothing has the focus receives the key itself.
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key(key));
    };
}

ModalDriver::Step ModalDriver::ReadAndConfirm(QStringList* texts)
{
    // The closure keeps the bare pointer, so the list must outlive the step. Labels without text,
    // such as a message box's icon, are passed over.
    return [texts](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                *texts << label->text();
        Click(ModalDriver::Button(modal, QStringLiteral("OK")));
    };
}

}  // namespace tessevo::test
