#include "app/Form1.h"

#include "app/ProgramIcon.h"
#include "core/CommandBoundary.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "hexedit/HexaEdit.h"
#include "hexedit/PageView.h"
#include "platform/Application.h"
#include "platform/FileDrop.h"
#include "platform/HelpViewer.h"
#include "platform/ToolLoop.h"
#include "tools/Checksum.h"
#include "tools/Concat.h"
#include "tools/Extract.h"
#include "tools/Merge.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace tessevo {

TForm1* Form1 = nullptr;

namespace {

// A menu of the bar. The menu and its item in the bar both carry the name: it is a menu item as well.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : ToolWindow(QStringLiteral("Tessevo v1.5 - Dunmarro"), 387, 161, parent),
      OpenDialog(std::make_unique<TOpenDialog>()),
      SaveDialog(std::make_unique<TSaveDialog>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(ProgramIcon());
    OpenDialog->InitialDir = HomeFolder();
    SaveDialog->InitialDir = HomeFolder();
    SaveDialog->DefaultExt = QStringLiteral("dmp");
    SaveDialog->FileName = QStringLiteral("dump");
    OpenDialog1 = OpenDialog.get();
    SaveDialog1 = SaveDialog.get();

    MainMenu1 = MenuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Each title and item carries an Alt mnemonic (the "&" before its letter), none twice in one menu.
    Outils1 = AddMenu(MainMenu1, "Outils1", QStringLiteral("&Tools"));
    Extract1 = AddItem(Outils1, "Extract1", QStringLiteral("&Extract bytes"));
    HexaEdit1 = AddItem(Outils1, "HexaEdit1", QStringLiteral("&HexaEdit"));
    Concat1 = AddItem(Outils1, "Concat1", QStringLiteral("&Concat 2 files"));
    Checksum1 = AddItem(Outils1, "Checksum1", QStringLiteral("C&RC32"));
    Mergeinto1 = AddItem(Outils1, "Mergeinto1", QStringLiteral("&Merge into"));
    Options1 = AddMenu(MainMenu1, "Options1", QStringLiteral("&Options"));
    Hexaeditmodenormal1 = AddItem(Options1, "Hexaeditmodenormal1", QStringLiteral("&Hexaedit mode : sector"));
    Hexaeditmodenormal1->setProperty("Tag", Hexaeditmodenormal1Tag);   // the item shows its Tag too
    N1 = AddMenu(MainMenu1, "N1", QStringLiteral("&?"));
    About1 = AddItem(N1, "About1", QStringLiteral("&About"));

    // F10 opens the first menu, as on every desktop; the arrows and the mnemonics go on from there.
    auto* openMenus = new QAction(this);
    openMenus->setObjectName(QStringLiteral("OpenMenuBar"));
    openMenus->setShortcut(Qt::Key_F10);
    openMenus->setShortcutContext(Qt::WindowShortcut);
    addAction(openMenus);
    connect(openMenus, &QAction::triggered, this, [this] {
        if (Outils1->menuAction()->isEnabled())
            MainMenu1->setActiveAction(Outils1->menuAction());
        else
            MainMenu1->setActiveAction(Options1->menuAction());   // the tools wait for a running loop
    });

    connect(Extract1, &QAction::triggered, this, Guarded(this, &TForm1::Extract1Click));
    connect(HexaEdit1, &QAction::triggered, this, Guarded(this, &TForm1::HexaEdit1Click));
    connect(Concat1, &QAction::triggered, this, Guarded(this, &TForm1::Concat1Click));
    connect(Checksum1, &QAction::triggered, this, Guarded(this, &TForm1::Checksum1Click));
    connect(Mergeinto1, &QAction::triggered, this, Guarded(this, &TForm1::Mergeinto1Click));
    connect(Hexaeditmodenormal1, &QAction::triggered, this, Guarded(this, &TForm1::Hexaeditmodenormal1Click));
    connect(About1, &QAction::triggered, this, Guarded(this, &TForm1::About1Click));

    // No second command while a tool loop runs. The menu disabled disables its title in the bar too.
    connect(&ToolLoopState::Instance(), &ToolLoopState::RunningChanged, this,
            [this](bool running) { Outils1->setEnabled(!running); });

    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1()
{
    if (OpenDialog1 == OpenDialog.get())
        OpenDialog1 = nullptr;
    if (SaveDialog1 == SaveDialog.get())
        SaveDialog1 = nullptr;
}

void TForm1::FormCreate() { ChunkSize = kDefaultChunkSize; }

void TForm1::Extract1Click() { ExtractCommand(); }

void TForm1::HexaEdit1Click() { HexaEditCommand(); }

void TForm1::Concat1Click() { ConcatCommand(); }

void TForm1::Checksum1Click() { ChecksumCommand(); }

void TForm1::Mergeinto1Click() { MergeCommand(); }

void TForm1::Hexaeditmodenormal1Click()
{
    if (Hexaeditmodenormal1Tag == 0) {
        HexaEditMode = 1;
        Hexaeditmodenormal1Tag = 1;
        Hexaeditmodenormal1->setText(QStringLiteral("&Hexaedit mode : normal"));
    } else {
        HexaEditMode = 0;
        Hexaeditmodenormal1Tag = 0;
        Hexaeditmodenormal1->setText(QStringLiteral("&Hexaedit mode : sector"));
    }
    Hexaeditmodenormal1->setProperty("Tag", Hexaeditmodenormal1Tag);
}

void TForm1::About1Click()
{
    // A missing page reports nothing, as a help viewer that cannot be started would.
    const QString page = HelpPagePath();
    if (page.isEmpty())
        return;
    if (!helpWindow_)
        helpWindow_ = std::make_unique<HelpWindow>();
    helpWindow_->ShowPage(page);
}

void TForm1::FormClose()
{
    // A running copy closes its own files once its current block is done; otherwise the files a
    // failed copy left open are closed here. Files that are not open are passed over, nothing is
    // reported.
    if (!ExtractBytesRunning()) {
        fromf.CloseQuiet();
        TakeIoStatus();   // 103 for a file that was not open: each close takes its own code
        tof.CloseQuiet();
        TakeIoStatus();
    }
    // Any running loop ends after its current block.
    if (ToolLoopRunning())
        ToolLoopState::Instance().RequestStop();
    TerminateApplication();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Edits of the hex editor not yet written are not dropped silently: a cancel (or a failed save)
    // keeps the program running.
    bool close = false;
    RunGuarded([&close] { close = SettleUnwrittenEdits(); });
    if (!close) {
        event->ignore();
        return;
    }
    RunGuarded([this] { FormClose(); });
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AcceptFileDrag(event); }

void TForm1::dropEvent(QDropEvent* event) { TakeFileDrop(event, &HexaEditFile); }

}  // namespace tessevo
