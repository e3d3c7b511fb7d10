#include "core/Numbers.h"

#include "core/IoStatus.h"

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

}  // namespace

std::optional<std::int32_t> TryParseInteger(const QString& text)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length && text[i] == u' ')
        ++i;
    if (i == length)
        return std::nullopt;

    // Hexadecimal: "$", "x", "X", "0x" or "0X", then at least one digit.
    qsizetype digits = -1;
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')
        digits = i + 1;
    else if (text[i] == u'0' && i + 1 < length && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        digits = i + 2;
    if (digits >= 0) {
        if (digits == length)
            return std::nullopt;
        std::uint64_t value = 0;
        for (qsizetype k = digits; k < length; ++k) {
            const int d = HexDigit(text[k].unicode());
            if (d < 0)
                return std::nullopt;
            value = value * 16 + std::uint64_t(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    // Decimal, with an optional sign.
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == length)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + std::uint64_t(c - u'0');
        if (magnitude > 2147483648ull)
            return std::nullopt;
    }
    if (!negative && magnitude > 2147483647ull)
        return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    return static_cast<std::int32_t>(value);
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
    return TryParseInteger(text).value_or(fallback);
}

QString DecimalText(std::int32_t value) { return QString::number(value); }

QString HexText(std::int32_t value)
{
    return QString::number(static_cast<std::uint32_t>(value), 16).toUpper();
}

}  // namespace tessevo
