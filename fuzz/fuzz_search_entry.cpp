// The find commands' entry reader (ReadSearchEntry) against a plain reading: a "text" search puts a
// capital T in front; then "T" is text ignoring case and "t" text with exact case (the rest as typed, one
// Windows-1252 byte a character, '?' for a character the code page lacks), and anything else hexadecimal
// (only the digits 0-9, a-f, A-F count, a "0" in front of an odd count, the digits read in pairs).
//
// Input: one byte of choices (bit 0: a "text" search rather than "hexa"; bit 1: the entry in UTF-16
// units, little-endian pairs, rather than one character a byte), then the entry.

#include "FuzzSupport.h"

#include "hexedit/SearchEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The characters of 0x80-0x9F in Windows-1252; 0 where the code page has none.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char EncodedChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

QByteArray Encoded(const QString& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1].unicode() >= 0xDC00
                          && text[i + 1].unicode() <= 0xDFFF;
        if (pair) {
            // A character beyond U+FFFF: one character of two units, and one '?'.
            bytes.append('?');
            ++i;
            continue;
        }
        bytes.append(EncodedChar(c));
    }
    return bytes;
}

int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<tessevo::SearchRequest> ReferenceRead(const QString& entry, bool textSearch)
{
    if (entry.isEmpty())
        return std::nullopt;
    const QString read = textSearch ? QStringLiteral("T") + entry : entry;
    tessevo::SearchRequest request;
    if (read[0] == u'T' || read[0] == u't') {
        request.text = true;
        request.ignoreCase = read[0] == u'T';
        request.pattern = Encoded(read.mid(1));
    } else {
        std::vector<int> digits;
        for (QChar c : read)
            if (DigitValue(c.unicode()) >= 0)
                digits.push_back(DigitValue(c.unicode()));
        if (digits.size() % 2 != 0)
            digits.insert(digits.begin(), 0);
        for (std::size_t i = 0; i < digits.size(); i += 2)
            request.pattern.append(char(digits[i] * 16 + digits[i + 1]));
    }
    if (request.pattern.isEmpty())
        return std::nullopt;
    return request;
}

std::string Describe(const tessevo::SearchRequest& request)
{
    return std::string(request.text ? (request.ignoreCase ? "text ignoring case" : "text with case") : "hexadecimal")
           + " [" + fuzz::Hex(request.pattern) + "]";
}

std::string Describe(const std::optional<tessevo::SearchRequest>& request)
{
    return request ? Describe(*request) : std::string("no search");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t choices = input.Byte();
    const bool textSearch = choices & 1;
    const QString entry = fuzz::TextFromBytes(input.Rest(), choices & 2);

    const auto expected = ReferenceRead(entry, textSearch);
    const auto read = tessevo::ReadSearchEntry(entry, textSearch ? tessevo::kSearchKindText : tessevo::kSearchKindHexa);
    const bool same = expected.has_value() == read.has_value()
                      && (!expected
                          || (read->pattern == expected->pattern && read->text == expected->text
                              && read->ignoreCase == expected->ignoreCase));
    if (!same)
        fuzz::Mismatch(std::string(textSearch ? "\"text\"" : "\"hexa\"") + " entry [" + fuzz::Units(entry)
                       + "]: ReadSearchEntry " + Describe(read) + ", reference " + Describe(expected));
    return 0;
}
