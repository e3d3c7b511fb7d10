#pragma once
// Drives the real Qt dialogs as a person would: whenever a new modal window comes up, the next step of
// the script runs on it (types into its edit line, presses its buttons or keys).
//
// Use: queue steps with Then(...), call Start(), run the command, then check Done() and log.

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace tessevo::test {

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver();
    ModalDriver& Then(Step step);
    void Start();
    bool Done() const { return steps_.isEmpty(); }
    QStringList log;   // the caption of every modal window a step ran on, then the step's own notes

    // ---- Steps ----
    // A file dialog: types the name into its file name line, then presses Enter.
    static Step TypeFileName(const QString& name);
    // A file dialog: presses its "Cancel" button.
    static Step CancelFileDialog();
    // The text prompt: replaces the (selected) text by typing, then clicks "OK".
    static Step TypeAndConfirm(const QString& text);
    // Any box or prompt: clicks the button with that caption.
    static Step ClickButton(const QString& caption);
    // Any modal window: presses a key in its focus widget.
    static Step PressKey(int key);
    // Notes the texts of the labels of a box in log (to assert the message), then clicks "OK".
    static Step ReadAndConfirm(QStringList* texts);

private:
    void Poll();

    QQueue<Step> steps_;
    QPointer<QWidget> handled_;
    QTimer timer_;
};

}  // namespace tessevo::test
