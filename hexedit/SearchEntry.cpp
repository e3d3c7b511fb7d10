/*
 * Turns a typed entry into a byte pattern and compare flags: the kind may add a lead letter, the
 * lead letter picks text or hexadecimal, and an empty pattern becomes no request.
 */
#include "hexedit/SearchEntry.h"

#include "core/Windows1252.h"

namespace tessevo {

namespace {

// The bytes of a hexadecimal entry; empty when no digit is left.
QByteArray HexEntryBytes(const QString& entry)
{
    QByteArray digits;
    for (QChar character : entry.toLower()) {
        const char16_t code = character.unicode();
        if ((code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f'))
            digits.append(char(code));
    }
    // "1 2g3" leaves "123", padded to "0123", which gives the bytes 01 23.
    if (digits.size() % 2 != 0)
        digits.prepend('0');
    return QByteArray::fromHex(digits);
}

}  // namespace

std::optional<SearchRequest> ReadSearchEntry(const QString& entry, const QString& kind)
{
    if (entry.isEmpty())
        return std::nullopt;
    // The hexa kind adds nothing, so "Tab" typed there still searches for the text "ab".
    const QString read = kind == kSearchKindText ? QStringLiteral("T") + entry : entry;
    SearchRequest request;
    const QChar lead = read.front();
    if (lead == u'T' || lead == u't') {
        request.pattern = TextToWindows1252(read.mid(1));
        request.text = true;
        request.ignoreCase = lead == u'T';
    } else {
        request.pattern = HexEntryBytes(read);
    }
    if (request.pattern.isEmpty())
        return std::nullopt;
    return request;
}

}  // namespace tessevo
