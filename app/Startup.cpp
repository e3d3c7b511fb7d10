#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "app/WindowSystem.h"
#include "core/CommandBoundary.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexaEdit.h"
#include "platform/DialogStateFolder.h"
#include "platform/HelpViewer.h"
#include "platform/QtCatalogue.h"
#include "platform/QtDialogServices.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

namespace tessevo {

namespace {
// Silent unless asked for (QT_LOGGING_RULES="tessevo.startup.debug=true"): where start-up found
// what ships with the program, for a look at an installed copy.
Q_LOGGING_CATEGORY(lcStartup, "tessevo.startup", QtWarningMsg)
}  // namespace

void CreateForms()
{
    Form1 = new TForm1;
    Form2 = new TForm2;
    Form2->OpenDroppedFile = &HexaEditFile;   // a dropped file opens as "HexaEdit" opens the file it asked for
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form5 = new TForm5;
}

void DestroyForms()
{
    delete Form5;
    Form5 = nullptr;
    delete Form4;
    Form4 = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

void ShowMainWindow()
{
    Form1->show();
    Form1->CenterFrameOnScreen();
}

void SetUpApplication()
{
    // Ties the windows to the launcher, tessevo.desktop, for the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral("tessevo"));
    // Every window, box and dialog carries the program's icon.
    QApplication::setWindowIcon(ProgramIcon());
    UseFrenchLocale();
    const bool french = InstallQtFrenchCatalogue() != nullptr;
    qCDebug(lcStartup) << "Qt's French catalogue:" << (french ? "loaded" : "missing");
    qCDebug(lcStartup) << "help page:" << (HelpPagePath().isEmpty() ? QStringLiteral("missing") : HelpPagePath());
}

void ApplyCommandLine(const CommandLine& commandLine)
{
    if (commandLine.mode && *commandLine.mode != HexaEditMode)
        Form1->Hexaeditmodenormal1Click();
    if (commandLine.fileName.isEmpty())
        return;
    const QString name = commandLine.fileName;
    QTimer::singleShot(0, Form1, [name] { RunGuarded([&] { HexaEditFile(name); }); });
}

int tessevo_main(int argc, char** argv)
{
    const CommandLine commandLine = ReadCommandLine(ArgumentsOf(argc, argv));
    if (commandLine.action != CommandLine::Action::Run) {
        std::FILE* out = commandLine.exitCode == 0 ? stdout : stderr;
        std::fputs(commandLine.output.toLocal8Bit().constData(), out);
        std::fflush(out);
        return commandLine.exitCode;
    }
    const QByteArray platform =
        PlatformForSession(QProcessEnvironment::systemEnvironment(), !commandLine.platform.isEmpty());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    QApplication application(argc, argv);
    // The choice was the program's own: a program started from here (the desktop's viewer of a link of
    // the help page) makes its own.
    if (!platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    qCDebug(lcStartup) << "window system:" << QGuiApplication::platformName();
    SetUpApplication();
    // The main window is a tool window; the program ends when it closes, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    const int left = RemoveLeftDialogStateFolders(QDir::tempPath());
    qCDebug(lcStartup) << "file dialog folders left by ended runs, removed:" << left;
    QtDialogServices dialogs;
    SetDialogs(&dialogs);
    CreateForms();
    ShowMainWindow();
    ApplyCommandLine(commandLine);
    const int result = QApplication::exec();
    DestroyForms();
    SetDialogs(nullptr);
    return result;
}

}  // namespace tessevo
