#pragma once
// The hex editor window: the editor control over two status fields ("Current offset", "Sector"), the
// check box "Write to file" and, for sector mode, the scroll bar that chooses the page. Its popup menu
// holds the conversions, the searches, "Goto" and the switch of the offset display.

#include "hexedit/PageWindow.h"
#include "platform/ToolWindow.h"

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;

namespace tessevo {

class THexEditor;
enum class SearchDirection;   // hexedit/Search.h

class TForm2 : public ToolWindow, public PageWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The client area's own size; a normal-mode opening narrows it to the editor's width.
    static constexpr int kClientWidth = 672;
    static constexpr int kClientHeight = 611;

    // ---- Controls ----
    THexEditor* HexEditor1;
    QLabel* Label1;          // "Current offset"
    QLineEdit* Edit1;        // the cursor's file position, "$" and hexadecimal digits
    QScrollBar* ScrollBar1;  // the page index in sector mode
    QLabel* Label2;          // "Sector"
    QLineEdit* Edit2;        // the page index shown, "$" and hexadecimal digits
    QCheckBox* CheckBox1;    // "Write to file"
    QTimer* Timer1;          // every 10 ms

    // ---- Popup menu of the editor ----
    QMenu* PopupMenu1;
    QAction* Decimaltohexa1;
    QAction* Texttohexa1;
    QAction* Hexatodec1;
    QAction* N1;             // a dummy line, always disabled
    QAction* Find1;
    QAction* Findtext1;
    QAction* Goto1;
    QAction* N2;             // a dummy line, always disabled
    QAction* Offsetmode1;
    int Offsetmode1Tag = 0;  // 0 = hexadecimal offsets, 1 = decimal
    // Beside the items above, the keys people know: the last search again (F3, Shift+F3) and the
    // editor's own undo, redo and copy (Ctrl+Z, Ctrl+Y, Ctrl+C), after a separator of the menu.
    QAction* Findnext1;
    QAction* Findprevious1;
    QAction* Undo1;
    QAction* Redo1;
    QAction* Copy1;

    // Ctrl+S anywhere in the window: the edits to the file now, "Write to file" ticked or not.
    QAction* Save1;

    // Sets the width of the client area at once (the frame, if any, comes around it).
    void SetClientWidth(int width);
    // Offsets of more than eight digits (past 4 GiB) widen the editor, and the window with it, by what
    // they take (THexEditor::OffsetWidening): the scroll bar and "Write to file" move right by as much.
    // At eight digits the designed sizes.
    void FitEditorToOffsets();

    // What a file dropped on the window does: start-up makes it the opening "HexaEdit" does after its
    // dialog. None: the window takes no drop.
    void (*OpenDroppedFile)(const QString& fileName) = nullptr;

    // ---- What the window's logic asks of it (PageWindow) ----
    THexEditor& Editor() override;
    std::int64_t PageIndex() const override;
    void SetPageIndexQuietly(std::int64_t page) override;
    std::int64_t LastPageIndex() const override;
    void SetLastPageIndex(std::int64_t last) override;
    void RunPageChange() override;
    void SetOffsetText(const QString& text) override;
    void SetSectorText(const QString& text) override;
    void SetCaption(const QString& text) override;
    bool PageControlsShown() const override;
    void ShowPageControls(bool shown) override;
    Commands EnabledCommands() const override;
    void EnableCommands(const Commands& commands) override;

public slots:
    void FormCreate();
    void HexEditor1Click();
    void HexEditor1KeyUp(int key, Qt::KeyboardModifiers shift);
    void Timer1Timer();
    void ScrollBar1Change();
    void Offsetmode1Click();
    void Find1Click();
    void Findtext1Click();
    void Goto1Click();
    void Decimaltohexa1Click();
    void Texttohexa1Click();
    void Hexatodec1Click();
    void Findnext1Click();
    void Findprevious1Click();
    void Undo1Click();
    void Redo1Click();
    void Copy1Click();
    void Save1Click();
    void HexEditor1FileChanged();

protected:
    // Edits not yet written are not dropped silently: the window asks first, and stays on a cancel.
    void closeEvent(QCloseEvent* event) override;
    // On a screen too low for the window, the editor and the scroll bar get shorter (down to a few
    // rows) and the row under them moves up with them; with the room there, they take their places again.
    void FitClientTo(QSize room) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ShowPopupMenu(const QPoint& position);
    // After a command of the popup (or its key): the window active again and the keys to the editor,
    // whatever box or prompt the command showed and wherever the focus stood before.
    void ReturnToEditor();
    // A popup command through the boundary, then back to the editor (also after its error box).
    std::function<void()> Command(void (TForm2::*handler)());
    // Find next and Find previous: the last pattern again that way, or the last find command's prompt.
    void FindAgain(SearchDirection direction);
    // The scroll bar's own position is the page index up to 2^31 - 1 pages; past that the window keeps
    // the index and the bar shows it scaled into its range.
    bool PageIndexScaled() const { return scaledLast_ >= 0; }
    int ScaledPosition(std::int64_t page) const;
    // A step of the scaled bar (arrow, track click, its arrow and Page keys) moves one page.
    void ScrollBar1Action(int action);
    std::int64_t scaledLast_ = -1;       // the last page index while the bar is scaled, else -1
    std::int64_t scaledPage_ = 0;        // the page index while the bar is scaled
    bool pageSetByStep_ = false;         // the coming change of the bar's position is a step already counted
    bool refreshAfterRelease_ = false;   // an arrow was held at the last tick
    int shortenedBy_ = 0;                 // how much FitClientTo took off the editor's height
};

extern TForm2* Form2;

}  // namespace tessevo
