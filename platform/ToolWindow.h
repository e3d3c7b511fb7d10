#pragma once
// The look the program's windows share: a tool window (thin caption bar, close button only, not
// sizable) whose client area has a fixed size in pixels, with an optional menu bar above it, the
// system's sans-serif at 8 points and the button-face background. Closing it only hides it.

#include <QWidget>

class QLineEdit;
class QMenuBar;

namespace tessevo {

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    ToolWindow(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);

    QWidget* Client() const { return client_; }
    QMenuBar* MenuBar();   // created on first use, above the client area

protected:
    // A one-line edit field at a position of the client area.
    QLineEdit* AddEdit(const char* name, int left, int top, int width, int height, const QString& text = {});

private:
    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
};

// The system's sans-serif font at 8 points.
QFont SmallSansFont();

}  // namespace tessevo
