#include "hexedit/Conversions.h"

#include "core/DialogServices.h"
#include "core/Numbers.h"
#include "core/Windows1252.h"
#include "hexedit/PageWindow.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageMath.h"
#include "platform/hexeditor/THexEditor.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdint>

#include <algorithm>

namespace tessevo {

namespace {

// Asks with an empty line; true with the entry when it was confirmed and is not empty.
bool AskConversion(const QString& title, const QString& caption, QString& entry)
{
    entry.clear();
    return Dialogs().InputQuery(title, caption, entry) && !entry.isEmpty();
}

void ReplaceClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString SetToClipboard() { return QStringLiteral(" set to clipboard"); }

}  // namespace

void GotoFilePosition()
{
    THexEditor* editor = &HexWindow().Editor();
    if (editor->ByteCount() < 1)
        return;
    QString entry = DecimalText64(editor->CursorOffset());
    if (!Dialogs().InputQuery(QStringLiteral("Goto file position..."),
                              QStringLiteral("(prefix \"0x\" or \"$\" means hex)"), entry))
        return;
    // A file position of any size; what is no number counts as -1.
    const std::int64_t position = TryParsePosition(entry).value_or(-1);
    std::int64_t target = position;
    if (ActiveEditMode == kSectorMode) {
        // The scroll bar keeps the page within its range; only a real change loads the page, and it
        // runs here rather than from the scroll bar's signal, so that a page that cannot be loaded ends
        // the go-to at its error instead of letting the cursor move on the page still shown. Division
        // truncates toward zero: -1 is on page 0.
        PageWindow& window = HexWindow();
        const std::int64_t shown = window.PageIndex();
        window.SetPageIndexQuietly(std::max<std::int64_t>(position / SectorSize, 0));
        if (window.PageIndex() != shown)
            window.RunPageChange();
        target = position - std::int64_t(SectorSize) * window.PageIndex();
    }
    if (!editor->SeekCursor(target, soFromBeginning, true))
        Dialogs().ShowMessage(QStringLiteral("Invalid position"));
}

void HexaToDecimal()
{
    QString entry;
    if (!AskConversion(QStringLiteral("Hexa to Decimal"), QStringLiteral("hexadecimal : $xx"), entry))
        return;
    const QString value = DecimalText(ParseIntegerOr(entry, -1));
    ReplaceClipboardText(value);
    Dialogs().ShowMessage(entry + QStringLiteral("=") + value + SetToClipboard());
}

void DecimalToHexa()
{
    QString entry;
    if (!AskConversion(QStringLiteral("Decimal to hexa"), QStringLiteral("Decimal"), entry))
        return;
    const QString value = HexText(ParseIntegerOr(entry, 0));
    ReplaceClipboardText(value);
    Dialogs().ShowMessage(entry + QStringLiteral("=$") + value + SetToClipboard());
}

void TextToHexa()
{
    QString entry;
    if (!AskConversion(QStringLiteral("Text to hexa"), QStringLiteral("text"), entry))
        return;
    QString codes;
    for (const char byte : TextToWindows1252(entry))
        codes += HexText(std::uint8_t(byte));
    ReplaceClipboardText(codes);
    Dialogs().ShowMessage(entry + QStringLiteral("=$") + codes + SetToClipboard());
}

}  // namespace tessevo
