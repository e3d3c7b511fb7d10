// The number readers (TryParseInteger, ParseInteger, ParseIntegerOr) and writers (DecimalText, HexText)
// against a plain reading of the same syntax: leading spaces, then a signed decimal within 32 bits, or
// "$", "x", "X", "0x", "0X" and hexadecimal digits whose value fits in 32 bits (two's complement), and
// nothing after it.
//
// Input: the text, one character a byte (U+0000..U+00FF); after the two bytes FF FE, UTF-16 units in
// little-endian pairs instead.

#include "FuzzSupport.h"

#include "core/IoStatus.h"
#include "core/Numbers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

bool IsDecimalDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(QChar c)
{
    return IsDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The digits without their leading zeros ("0" stays one digit).
QString WithoutLeadingZeros(const QString& digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

// The reference: cut the text into its parts, then judge the digits by their count and, at the largest
// count, by comparing them as text with the limits.
std::optional<std::int32_t> ReferenceRead(const QString& text)
{
    qsizetype blanks = 0;
    while (blanks < text.size() && text[blanks] == u' ')
        ++blanks;
    const QString rest = text.mid(blanks);

    QString hexDigits;
    bool hex = false;
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        hex = true;
        hexDigits = rest.mid(2);
    } else if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        hex = true;
        hexDigits = rest.mid(1);
    }
    if (hex) {
        if (hexDigits.isEmpty())
            return std::nullopt;
        for (QChar c : hexDigits)
            if (!IsHexDigit(c))
                return std::nullopt;
        const QString significant = WithoutLeadingZeros(hexDigits);
        if (significant.size() > 8)
            return std::nullopt;
        std::uint32_t value = 0;
        for (QChar c : significant) {
            const char16_t u = c.unicode();
            const std::uint32_t digit = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
            value = value << 4 | digit;
        }
        return std::int32_t(value);
    }

    bool negative = false;
    QString digits = rest;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.startsWith(u'-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (!IsDecimalDigit(c))
            return std::nullopt;
    const QString significant = WithoutLeadingZeros(digits);
    const QString limit = negative ? QStringLiteral("2147483648") : QStringLiteral("2147483647");
    if (significant.size() > limit.size() || (significant.size() == limit.size() && significant > limit))
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (QChar c : significant)
        magnitude = magnitude * 10 + (c.unicode() - u'0');
    return std::int32_t(negative ? -magnitude : magnitude);
}

std::string Describe(const QString& text) { return "text units [" + fuzz::Units(text) + "]"; }

void CheckWriters(std::int32_t value)
{
    const std::string decimal = std::to_string(value);
    FUZZ_CHECK(tessevo::DecimalText(value).toStdString() == decimal, "DecimalText of " + decimal);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unsigned(std::uint32_t(value)));
    FUZZ_CHECK(tessevo::HexText(value).toStdString() == hex, "HexText of " + decimal);
    // What the writers give reads back as the same value.
    FUZZ_CHECK(tessevo::TryParseInteger(tessevo::DecimalText(value)) == value, "DecimalText read back, " + decimal);
    FUZZ_CHECK(tessevo::TryParseInteger(QStringLiteral("$") + tessevo::HexText(value)) == value,
                "HexText read back, " + decimal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const bool wide = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    if (wide)
        input.Word();
    const QString text = fuzz::TextFromBytes(input.Rest(), wide);

    const std::optional<std::int32_t> expected = ReferenceRead(text);
    const std::optional<std::int32_t> tried = tessevo::TryParseInteger(text);
    if (tried != expected)
        fuzz::Mismatch("TryParseInteger " + (tried ? std::to_string(*tried) : std::string("refused")) + ", reference "
                       + (expected ? std::to_string(*expected) : std::string("refused")) + ", " + Describe(text));

    // The fallback comes back as given, also when it is a value the text could hold.
    for (const std::int32_t fallback : {std::int32_t(0), std::int32_t(-1), std::int32_t(size * 2654435761u),
                                        expected.value_or(12345)}) {
        FUZZ_CHECK(tessevo::ParseIntegerOr(text, fallback) == expected.value_or(fallback),
                    "ParseIntegerOr with fallback " + std::to_string(fallback) + ", " + Describe(text));
    }

    try {
        const std::int32_t value = tessevo::ParseInteger(text);
        FUZZ_CHECK(expected && value == *expected, "ParseInteger gave " + std::to_string(value) + ", " + Describe(text));
    } catch (const tessevo::ConvertError& error) {
        FUZZ_CHECK(!expected, "ParseInteger refused a valid text, " + Describe(text));
        const QString message = QStringLiteral("'") + text + QStringLiteral("' n'est pas une valeur entière correcte");
        FUZZ_CHECK(error.Message() == message, "ParseInteger's message, " + Describe(text));
    }
    // Reading a number is no file operation: it leaves no I/O status behind.
    FUZZ_CHECK(tessevo::PeekIoStatus() == 0, "an I/O status after reading, " + Describe(text));

    if (expected)
        CheckWriters(*expected);
    if (size >= 4)
        CheckWriters(std::int32_t(std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
                                  | std::uint32_t(data[3]) << 24));
    return 0;
}
