#pragma once
// The main window: no controls, a menu bar with the tools, the hex-edit mode option and "About", and
// the two file dialogs every command shares.

#include "platform/FileDialogs.h"
#include "platform/ToolWindow.h"

#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace tessevo {

class HelpWindow;

class TForm1 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QMenuBar* MainMenu1;
    QMenu* Outils1;                     // "Tools"
    QAction* Extract1;
    QAction* HexaEdit1;
    QAction* Concat1;
    QAction* Checksum1;
    QAction* Mergeinto1;
    QMenu* Options1;                    // "Options"
    QAction* Hexaeditmodenormal1;
    int Hexaeditmodenormal1Tag = 0;     // 0 = sector, 1 = normal; always equal to HexaEditMode
    QMenu* N1;                          // "?"
    QAction* About1;

    std::unique_ptr<TOpenDialog> OpenDialog;
    std::unique_ptr<TSaveDialog> SaveDialog;
    // The two dialogs as the window's own: the same pointers every command reaches (FileDialogs.h).
    TOpenDialog*& OpenDialog1 = tessevo::OpenDialog1;
    TSaveDialog*& SaveDialog1 = tessevo::SaveDialog1;

public slots:
    void FormCreate();
    void Extract1Click();
    void HexaEdit1Click();
    void Concat1Click();
    void Checksum1Click();
    void Mergeinto1Click();
    void Hexaeditmodenormal1Click();
    void About1Click();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window opens in the hex editor, as "HexaEdit" opens the file it asked for.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::unique_ptr<HelpWindow> helpWindow_;   // made by the first "About" that finds the page
};

extern TForm1* Form1;

}  // namespace tessevo
