#include "app/Startup.h"

#include "app/Form1.h"
#include "hexedit/Form2.h"
#include "platform/QtDialogServices.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QApplication>
#include <QScreen>

namespace tessevo {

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

namespace {

void CenterOnScreen(QWidget* window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

}  // namespace

void ShowMainWindow()
{
    Form1->show();
    CenterOnScreen(Form1);
}

int tessevo_main(int argc, char** argv)
{
    QApplication application(argc, argv);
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
