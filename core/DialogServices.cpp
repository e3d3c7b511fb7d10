#include "core/DialogServices.h"

#include <QCoreApplication>

#include <cassert>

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
    assert(g_services && "no dialog services installed");
    return *g_services;
}

void SetDialogs(DialogServices* services) { g_services = services; }

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

}  // namespace tessevo
