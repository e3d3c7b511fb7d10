#include "core/DialogServices.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace tessevo {

namespace {
DialogServices* g_services = nullptr;
}

QString DialogServices::InputBox(const QString& caption, const QString& prompt, const QString& defaultText)
{
    QString value = defaultText;
    return InputQuery(caption, prompt, value) ? value : defaultText;
}

DialogServices& Dialogs()
{
    // A program error, not a user's: it ends the program with a message in every build, as no box can
    // be shown without the services.
    if (!g_services)
        qFatal("Dialogs(): no dialog services installed");
    return *g_services;
}

void SetDialogs(DialogServices* services) { g_services = services; }

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

}  // namespace tessevo
