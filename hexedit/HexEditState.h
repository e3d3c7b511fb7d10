#pragma once
// The hex editor module's state, alive for the whole run: the open file's globals and what the page loads
// need to stay in step with the scroll bar. Reset() gives the state of a fresh start.

#include <QString>

#include <cstdint>
#include <optional>

namespace tessevo {

constexpr std::uint8_t kSectorMode = 0;
constexpr std::uint8_t kNormalMode = 1;

struct HexEditModuleState {
    // ---- The open file ----
    std::uint8_t ActiveEditMode = kSectorMode;   // mode the open file was opened in; set by each opening
    QString EditFileName;                        // the open file, as the open dialog gave it
    QString PageFile;                            // the page file, named again before every page load

    // ---- Where the page file lies ----
    // Empty: the user's own private folder ($XDG_RUNTIME_DIR/tessevo, else ~/.cache/tessevo). A test
    // points it at a folder of its own.
    QString PageFolder;

    // ---- Page loads ----
    // A load lets window events run, and a page change or a new opening may arrive meanwhile. Such a
    // request only marks itself pending; the running load then loads again for what is named now, so
    // loads never nest and the last one always matches the scroll bar.
    bool Loading = false;
    bool LoadPending = false;

    // ---- What the editor holds ----
    // Where the bytes in the editor came from, so a write-back sends them back there even while the
    // scroll bar already names another page (a load under way, or one that failed).
    struct HeldData {
        bool Valid = false;                 // false: nothing loaded by the window's loads
        // The editor shows bytes of no file the window names (a page another copy of the program wrote,
        // the page of the file held before a failed opening): a write-back writes them nowhere.
        bool Withheld = false;
        std::uint8_t Mode = kSectorMode;
        QString File;
        std::int64_t Page = 0;              // sector mode: the page index the bytes belong to
        // Sector mode: what the file holds at the page's last byte, as last loaded or written back.
        std::optional<std::uint8_t> LastByteOnDisk;
        // A key's write-back was refused because another program changed or cut the file: the box said
        // so, and the write-backs of key releases write nothing more until the bytes are loaded again.
        bool RefusalSaid = false;
    } Held;

    // ---- Edits not written ----
    // The editor's change count when the user chose to drop its edits ("Ne pas enregistrer").
    std::uint64_t DroppedAt = ~std::uint64_t(0);
    // The user agreed, for this opening, to write to a disk of which no backup can be made.
    bool DiskWritesAllowed = false;

    void Reset();
};

extern HexEditModuleState HexEditModule;

// The names the program uses for them.
extern std::uint8_t& ActiveEditMode;
extern QString& EditFileName;
extern QString& PageFile;

}  // namespace tessevo
