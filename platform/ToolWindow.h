#pragma once
// The look the program's windows share: a tool window (thin caption bar, close button only, not
// sizable) whose client area has a fixed size in pixels, with an optional menu bar above it, the
// system's sans-serif at 8 points and the button-face background. Closing it only hides it.
//
// A window's screen position is its outer top-left: the corner of the frame that the window manager
// draws around it. The frame's size is known only once the window manager has framed the window, so
// the position is set again then, on the window's first showing.
//
// On a screen whose work area is smaller than the window (a small or a scaled screen), the window is
// made to fit inside it: the window may first make its content smaller (FitClientTo), and what still
// does not fit scrolls inside the window. Where it fits, the client area keeps its size.

#include <QPoint>
#include <QWidget>

class QLineEdit;
class QMenuBar;
class QScreen;
class QScrollArea;
class QWindow;

namespace tessevo {

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    ToolWindow(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);

    QWidget* Client() const { return client_; }
    QMenuBar* MenuBar();   // created on first use, above the client area

    // Shows the window in front of the others and makes it the active one, as a command that brings
    // its window up does: what is typed next goes to the window, also when it was on screen already.
    void ShowInFront();

    // ---- Placement ----
    // Puts the frame's top-left corner at this point of the screen, now and once the window is framed.
    // The caption bar is kept on the screen: the frame never starts above or left of the screen's work
    // area, and at least a third of it stays inside on the right and below.
    void PlaceFrameAt(QPoint topLeft);
    // The same, with the frame centred on the screen's work area.
    void CenterFrameOnScreen();

    // ---- Size ----
    // Sets the width of the client area at once (the frame, if any, comes around it).
    void SetClientWidth(int width);
    // The part of the client area the window shows: all of it where the screen has room.
    QScrollArea* ClientView() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A one-line edit field at a position of the client area.
    QLineEdit* AddEdit(const char* name, int left, int top, int width, int height, const QString& text = {});

    // Given the room the screen leaves for the client area, a window may make its content smaller to
    // fit it, and should give it its own size again when the room is there. Does nothing by default.
    virtual void FitClientTo(QSize room);

private:
    enum class Placement { Free, At, Centred };
    void ApplyPlacement();
    // The window's size for the screen it is on: the client area whole where it fits, else shown in part.
    void FitToScreen();
    void WatchScreen();

    QWidget* client_;
    QScrollArea* view_;
    QScreen* watchedScreen_ = nullptr;
    QWindow* watchedWindow_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    Placement placement_ = Placement::Free;
    QPoint wantedTopLeft_;
    bool framed_ = false;   // placed again once framed; later showings keep where the user left it
};

// The system's sans-serif font at 8 points.
QFont SmallSansFont();

}  // namespace tessevo
