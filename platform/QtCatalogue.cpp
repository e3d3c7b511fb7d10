#include "platform/QtCatalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tessevo {

QTranslator* InstallQtFrenchCatalogue()
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // qtbase holds every word of Qt Widgets; the other catalogues are for modules the program does not use.
    if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

void UseFrenchLocale() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

}  // namespace tessevo
