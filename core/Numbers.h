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

// ---- Byte positions and sizes ----
// The reading of a prompt that asks for a byte position or a size, and of the 64-bit counters the
// program reads back from its own fields. Every text that TryParseInteger reads as 0 .. 2^31 - 1, or as
// a negative decimal, reads the same. Beyond that, decimal digits up to 2^63 - 1 and hexadecimal digits
// read as a value from 0 up to 2^63 - 1 ($FFFFFFFF is 4294967295, not -1). Refused: what TryParseInteger
// refuses for its form (blanks after, a sign before a prefix, no digits), decimals below -2^31, and
// anything above 2^63 - 1.
std::optional<std::int64_t> TryParsePosition(const QString& text);

// The value, or ConvertError ("'text' n'est pas une valeur entière correcte").
std::int64_t ParsePosition(const QString& text);

// Signed decimal, "-" before negative values, no leading zeros.
QString DecimalText(std::int32_t value);
// The same for a 64-bit position, size or count.
QString DecimalText64(std::int64_t value);

// The value read as unsigned 32-bit, upper-case hexadecimal digits, no leading zeros ("0" for zero).
QString HexText(std::int32_t value);
// The same for a 64-bit position, read as unsigned 64-bit.
QString HexText64(std::int64_t value);

}  // namespace tessevo
