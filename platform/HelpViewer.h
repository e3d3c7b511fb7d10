#pragma once
// "About": the help page that ships with the program, shown in a help window of the program's own, so
// it reads the same on any desktop, with or without a browser.

#include <QTextBrowser>

class QUrl;

namespace tessevo {

// ---- Finding the page ----
// Where the help page lies: beside the program (the build folder), or in the installed documentation
// folder (<prefix>/share/doc/tessevo/ for <prefix>/bin/tessevo). Empty when neither holds it.
QString HelpPagePath();

// ---- The help window ----
// A non-modal, sizable window that shows one page; Escape closes it. Links to places in the page scroll to them; every
// other link leaves the program for the desktop's viewer (a browser, a mail program).
class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page at this path, and brings the window to the front if it is already shown. A page
    // already on show is not reloaded, so the reader keeps the place where he was.
    void ShowPage(const QString& path);

private slots:
    void FollowLink(const QUrl& link);
};

}  // namespace tessevo
