#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tessevo::test {

namespace {

QAbstractButton* ButtonWithText(QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().remove(u'&') == caption)
            return button;
    }
    return nullptr;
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

void ModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == handled_.data() || steps_.isEmpty())
        return;
    handled_ = modal;
    log << modal->windowTitle();
    Step step = steps_.dequeue();
    step(modal);
}

ModalDriver::Step ModalDriver::TypeFileName(const QString& name)
{
    return [name](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        // A completion list that took the first Return: the second one reaches the dialog.
        if (modal->isVisible() && QApplication::activeModalWidget() == modal)
            QTest::keyClick(edit, Qt::Key_Return);
    };
}

ModalDriver::Step ModalDriver::CancelFileDialog()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QAbstractButton* cancel = ButtonWithText(modal, QStringLiteral("Cancel"));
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
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        Click(ButtonWithText(modal, QStringLiteral("OK")));
    };
}

ModalDriver::Step ModalDriver::ClickButton(const QString& caption)
{
    return [caption](QWidget* modal) { Click(ButtonWithText(modal, caption)); };
}

ModalDriver::Step ModalDriver::PressKey(int key)
{
    return [key](QWidget* modal) {
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, Qt::Key(key));
    };
}

ModalDriver::Step ModalDriver::ReadAndConfirm(QStringList* texts)
{
    return [texts](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                *texts << label->text();
        Click(ButtonWithText(modal, QStringLiteral("OK")));
    };
}

}  // namespace tessevo::test
