#pragma once
// The number routines every tool uses to read and write numbers.
//
// Accepted: any number of leading spaces, then either an optional "+" or "-" and decimal digits within
// the signed 32-bit range, or one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal digits whose
// value fits in 32 bits, taken as two's complement ($FFFFFFFF is -1). Nothing may follow, not even a
// blank; no sign may stand before a prefix.

#include <QString>

#include <cstdint>
#include <optional>

namespace tessevo {

std::optional<std::int32_t> TryParseInteger(const QString& text);

// The value, or ConvertError ("'text' n'est pas une valeur entière correcte").
std::int32_t ParseInteger(const QString& text);

// The value, or the fallback.
std::int32_t ParseIntegerOr(const QString& text, std::int32_t fallback);

// Signed decimal, "-" before negative values, no leading zeros.
QString DecimalText(std::int32_t value);

// The value read as unsigned 32-bit, upper-case hexadecimal digits, no leading zeros ("0" for zero).
QString HexText(std::int32_t value);

}  // namespace tessevo
