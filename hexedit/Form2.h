#pragma once
// The hex editor window: the editor control over two status fields ("Current offset", "Sector"), the
// check box "Write to file" and, for sector mode, the scroll bar that chooses the page. Its popup menu
// holds the conversions, the searches, "Goto" and the switch of the offset display.

#include "platform/ToolWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;

namespace tessevo {

class THexEditor;

class TForm2 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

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

    // Ctrl+S anywhere in the window: the edits to the file now, "Write to file" ticked or not.
    QAction* Save1;

    // Sets the width of the client area at once (the frame, if any, comes around it).
    void SetClientWidth(int width);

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
    void Save1Click();
    void HexEditor1FileChanged();

protected:
    // Edits not yet written are not dropped silently: the window asks first, and stays on a cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPopupMenu(const QPoint& position);
    bool refreshAfterRelease_ = false;   // an arrow was held at the last tick
};

extern TForm2* Form2;

}  // namespace tessevo
