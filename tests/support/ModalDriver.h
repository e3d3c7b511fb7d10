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

class QAbstractButton;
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
    QStringList log;          // the caption of every modal window a step ran on
    // Modal windows that came up once the script was used up: closed at once (rejected), with their
    // caption and text noted here, so a test meeting an unexpected box fails on what it said instead
    // of waiting for it. A window still modal long after its step ran is closed and noted the same
    // way ("left open: " and its caption): a wrong answer fails the test instead of hanging it.
    QStringList unexpected;

    // ---- Helpers for steps ----
    // The visible button with that caption (mnemonic marks ignored), or null.
    static QAbstractButton* Button(QWidget* window, const QString& caption);
    // Types text as key presses, one character at a time, beyond Latin-1 too.
    static void TypeText(QWidget* widget, const QString& text);

    // ---- Steps ----
    // A file dialog: types the name into its file name line, then presses Enter, as a person does
    // with the dialog active and its name line focused. It waits for the listing of a dialog that
    // opened on an existing file (which selects that file and would write its name over a typed one)
    // and makes sure the line holds the typed name before Enter.
    static Step TypeFileName(const QString& name);
    // A file dialog: presses its "Annuler" button.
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
    int pollsOnHandled_ = 0;
    QTimer timer_;
};

}  // namespace tessevo::test
