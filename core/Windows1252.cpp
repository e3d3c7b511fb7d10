/*
 * Converts between Windows-1252 bytes and UTF-16 characters, and folds bytes to small letters.
 * Only 0x80-0x9F needs a table, which is indexed for decoding and searched for encoding; elsewhere
 * byte and code point are equal. U+FFFD marks the unassigned codes in that table, and the assigned
 * and display tests rely on it. The case table is built at compile time.
 */
#include "core/Windows1252.h"

namespace tessevo {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// 0x80-0x9F; every other byte is the Unicode code point of the same number.
constexpr char16_t kHighControls[32] = {
    u'\u20AC', kReplacement, u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', kReplacement, u'\u017D', kReplacement,
    kReplacement, u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', kReplacement, u'\u017E', u'\u0178',
};

constexpr std::array<std::uint8_t, 256> MakeLowerTable()
{
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = std::uint8_t(b);
    for (int b = 'A'; b <= 'Z'; ++b)
        table[b] = std::uint8_t(b + 0x20);
    // Stops at 0xDE because 0xDF is already a small letter; adding 0x20 would turn it into 0xFF.
    for (int b = 0xC0; b <= 0xDE; ++b)
        if (b != 0xD7)
            table[b] = std::uint8_t(b + 0x20);
    table[0x8A] = 0x9A;   // Š š
    table[0x8C] = 0x9C;   // Œ œ
    table[0x8E] = 0x9E;   // Ž ž
    table[0x9F] = 0xFF;   // Ÿ ÿ
    return table;
}

constexpr std::array<std::uint8_t, 256> kLower = MakeLowerTable();
static_assert(kLower['A'] == 'a' && kLower[0xC0] == 0xE0 && kLower[0xD7] == 0xD7 && kLower[0xDF] == 0xDF);

}  // namespace

QChar Windows1252ToUnicode(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(char16_t(byte));
}

bool Windows1252IsAssigned(std::uint8_t byte)
{
    return Windows1252ToUnicode(byte).unicode() != kReplacement;
}

QChar Windows1252Display(std::uint8_t byte)
{
    if (byte < 0x20 || byte == 0x7F || !Windows1252IsAssigned(byte))
        return QChar(kWindows1252Placeholder);
    return Windows1252ToUnicode(byte);
}

std::optional<std::uint8_t> UnicodeToWindows1252(QChar character)
{
    const char16_t code = character.unicode();
    // The table holds this mark at its unassigned places, so without this test U+FFFD would be
    // found at index 1 and encoded as 0x81.
    if (code == kReplacement)
        return std::nullopt;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return std::uint8_t(code);
    // U+20AC is found at index 0 and gives 0x80. The code points U+0080 to U+009F also come here,
    // match nothing and are refused.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == code)
            return std::uint8_t(0x80 + i);
    return std::nullopt;
}

QByteArray TextToWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        // Both units of a pair are consumed for one '?'. A lone surrogate takes the ordinary path
        // below, where it has no byte and gives its own '?', leaving the next unit to be
        // converted.
        if (character.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes.append('?');
            ++i;
            continue;
        }
        const auto byte = UnicodeToWindows1252(character);
        bytes.append(byte ? char(*byte) : '?');
    }
    return bytes;
}

std::uint8_t Windows1252Lower(std::uint8_t byte) { return kLower[byte]; }

const std::array<std::uint8_t, 256>& Windows1252LowerTable() { return kLower; }

}  // namespace tessevo
