#pragma once
// Qt's own words in French. The program's boxes and dialog captions are French; the words that Qt puts
// in them itself (the file dialog's column heads, side panel, tooltips and context menus) come from
// Qt's French catalogue, which Debian ships in qt6-translations-l10n, and from the locale.

class QTranslator;

namespace tessevo {

// Loads Qt's French catalogue from Qt's translations folder and installs it in the application.
// Returns the installed translator (owned by the application), or nullptr when the catalogue is not
// installed: Qt's words then stay English, nothing else changes.
QTranslator* InstallQtFrenchCatalogue();

// Makes French the application's default locale, so what Qt writes by the locale in a file dialog is
// French too: the file types (from the system's MIME database), the sizes ("1,00 Mio") and the dates.
// The program's own numbers never go through the locale.
void UseFrenchLocale();

}  // namespace tessevo
