#pragma once
// What the hex editor window's logic (the opening, the page view and its write-back, the searches, the
// go-to) needs of the window, and nothing more: the editor, the page index and its range, the two
// fields, the caption, the page controls of sector mode and the commands an opening enables. The window
// (TForm2) offers it; the logic includes none of the window's widgets.

#include <QString>

#include <cstdint>

namespace tessevo {

class THexEditor;

class PageWindow {
public:
    virtual ~PageWindow() = default;

    virtual THexEditor& Editor() = 0;

    // ---- The page index: the scroll bar's position up to 2^31 - 1 pages, past that the window's own ----
    virtual std::int64_t PageIndex() const = 0;
    // Puts the index there without running the page change (kept within the range).
    virtual void SetPageIndexQuietly(std::int64_t page) = 0;
    virtual std::int64_t LastPageIndex() const = 0;
    // A range that ends below the index brings the index down, which runs the page change.
    virtual void SetLastPageIndex(std::int64_t last) = 0;
    // The page change, as a change of the index runs it.
    virtual void RunPageChange() = 0;

    // ---- Fields and caption ----
    virtual void SetOffsetText(const QString& text) = 0;   // "Current offset"
    virtual void SetSectorText(const QString& text) = 0;   // "Sector"
    virtual void SetCaption(const QString& text) = 0;

    // ---- The layout of the two modes ----
    // Whether the scroll bar and the Sector field show (sector mode), the window at its designed width;
    // hidden, the window ends at the editor's right edge.
    virtual bool PageControlsShown() const = 0;
    virtual void ShowPageControls(bool shown) = 0;

    // ---- Commands an opening enables ----
    struct Commands {
        bool find = false, findText = false, gotoPosition = false;
    };
    virtual Commands EnabledCommands() const = 0;
    virtual void EnableCommands(const Commands& commands) = 0;
};

// The window in use (set by the window when it is made; the logic asks for it at every step).
PageWindow& HexWindow();
void SetHexWindow(PageWindow* window);

}  // namespace tessevo
