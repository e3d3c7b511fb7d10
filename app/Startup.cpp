#include "app/Startup.h"

#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "hexedit/Form2.h"
#include "platform/HelpViewer.h"
#include "platform/QtCatalogue.h"
#include "platform/QtDialogServices.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QApplication>
#include <QLoggingCategory>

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

int tessevo_main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetUpApplication();
    // The main window is a tool window; the program ends when it closes, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QtDialogServices dialogs;
    SetDialogs(&dialogs);
    CreateForms();
    ShowMainWindow();
    const int result = QApplication::exec();
    DestroyForms();
    SetDialogs(nullptr);
    return result;
}

}  // namespace tessevo
