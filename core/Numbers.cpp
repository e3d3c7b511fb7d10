/*
 * Turns typed text into integers and integers into text. ScanNumber checks the form and yields a
 * sign, a base flag and an unsigned magnitude; TryParseInteger and TryParsePosition each apply
 * their own range to that result, and the throwing and fallback forms wrap those two. The form is
 * thus judged in one place for both widths, while the same hexadecimal digits may be negative in
 * one reading and positive in the other.
 */
#include "core/Numbers.h"

#include "core/IoStatus.h"

#include <algorithm>
#include <limits>

namespace tessevo {

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// What a number text holds, before its range is looked at.
struct ScannedNumber {
    bool hexadecimal = false;
    bool negative = false;
    std::uint64_t magnitude = 0;   // kept at kBeyond once it passes 2^63, so it never wraps
};

// Larger than every limit the two parsers compare with, so a magnitude held here is refused by
// both.
constexpr std::uint64_t kBeyond = (std::uint64_t(1) << 63) + 1;

// magnitude * base + digit, held at kBeyond from there on.
std::uint64_t Accumulate(std::uint64_t magnitude, unsigned base, unsigned digit)
{
    // Dividing first keeps the test itself from overflowing. In base 10, 922337203685477580
    // followed by 8 still passes and gives 2^63; followed by another 8, it is held at kBeyond and
    // stays there.
    if (magnitude > (kBeyond - digit) / base)
        return kBeyond;
    return magnitude * base + digit;
}

std::optional<ScannedNumber> ScanNumber(const QString& text)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length && text[i] == u' ')
        ++i;
    if (i == length)
        return std::nullopt;

    ScannedNumber number;
    // Hexadecimal: "$", "x", "X", "0x" or "0X", then at least one digit.
    qsizetype digits = -1;
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')
        digits = i + 1;
    else if (text[i] == u'0' && i + 1 < length && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        digits = i + 2;
    if (digits >= 0) {
        // A prefix alone, such as "$" or "0x", is no number.
        if (digits == length)
            return std::nullopt;
        number.hexadecimal = true;
        for (qsizetype k = digits; k < length; ++k) {
            const int d = HexDigit(text[k].unicode());
            if (d < 0)
                return std::nullopt;
            number.magnitude = Accumulate(number.magnitude, 16, unsigned(d));
        }
        return number;
    }

    // Decimal, with an optional sign.
    if (text[i] == u'+' || text[i] == u'-') {
        number.negative = text[i] == u'-';
        ++i;
    }
    // Refuses a sign with nothing after it.
    if (i == length)
        return std::nullopt;
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number.magnitude = Accumulate(number.magnitude, 10, unsigned(c - u'0'));
    }
    return number;
}

}  // namespace

std::optional<std::int32_t> TryParseInteger(const QString& text)
{
    const auto number = ScanNumber(text);
    if (!number)
        return std::nullopt;
    if (number->hexadecimal) {
        if (number->magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        // Going through uint32 keeps the bit pattern: "$80000000" becomes -2147483648, though the
        // same value in decimal without a sign is refused below.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(number->magnitude));
    }
    // The negative side reaches one further, so "-2147483648" is taken and "2147483648" is not.
    if (number->magnitude > (number->negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    // Negated in 64 bits, because 2147483648 does not fit in 32 bits before its sign is applied.
    const std::int64_t magnitude = std::int64_t(number->magnitude);
    return static_cast<std::int32_t>(number->negative ? -magnitude : magnitude);
}

std::optional<std::int64_t> TryParsePosition(const QString& text)
{
    const auto number = ScanNumber(text);
    if (!number)
        return std::nullopt;
    if (number->negative) {
        // Below 0 only what the 32-bit reading takes: a move there fails as it always did.
        if (number->magnitude > 2147483648ull)
            return std::nullopt;
        return -std::int64_t(number->magnitude);
    }
    // Hexadecimal text comes here too, as it is never marked negative: "$8000000000000000" is
    // 2^63, one too many.
    if (number->magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return std::int64_t(number->magnitude);
}

std::int64_t ParsePosition(const QString& text)
{
    const auto value = TryParsePosition(text);
    if (!value)
        throw ConvertError(text);
    return *value;
}

std::int32_t ParseInteger(const QString& text)
{
    const auto value = TryParseInteger(text);
    if (!value)
        throw ConvertError(text);
    return *value;
}

std::int32_t ParseIntegerOr(const QString& text, std::int32_t fallback)
{
    // An out-of-range number gives the fallback just as malformed text does.
    return TryParseInteger(text).value_or(fallback);
}

QString DecimalText(std::int32_t value) { return QString::number(value); }

QString DecimalText64(std::int64_t value) { return QString::number(qlonglong(value)); }

QString HexText64(std::int64_t value) { return QString::number(qulonglong(value), 16).toUpper(); }

QString HexText(std::int32_t value)
{
    // The unsigned cast gives a negative value its 32-bit pattern: -1 is written "FFFFFFFF".
    return QString::number(static_cast<std::uint32_t>(value), 16).toUpper();
}

}  // namespace tessevo
