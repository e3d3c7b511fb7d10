/*
 * Keeps one pointer, not owned here, to the window in use; asking for it while it is null aborts
 * the program.
 */
#include "hexedit/PageWindow.h"

#include <cstdio>
#include <cstdlib>

namespace tessevo {

namespace {
PageWindow* g_window = nullptr;
}

PageWindow& HexWindow()
{
    if (!g_window) {
        std::fputs("tessevo: the hex editor window is asked for before it exists\n", stderr);
        std::abort();
    }
    return *g_window;
}

void SetHexWindow(PageWindow* window) { g_window = window; }

}  // namespace tessevo
