#pragma once
// The Windows-1252 code page: the 8-bit character set of the hex editor's character column, of its
// ignore-case search and of "Text to hexa".
//
// Bytes 0x00-0x7F are ASCII and 0xA0-0xFF are Latin-1; 0x80-0x9F hold the typographic marks and the
// letters Š, Œ, Ž, Ÿ and their small forms, except five codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) that
// stand for no character.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tessevo {

// ---- Byte to character ----
// The character of a byte; U+FFFD for the five unassigned codes.
QChar Windows1252ToUnicode(std::uint8_t byte);
// Whether the byte stands for a character at all (false for the five unassigned codes only).
bool Windows1252IsAssigned(std::uint8_t byte);
// What a character column shows for the byte: its character, or kWindows1252Placeholder for the
// control codes (0x00-0x1F, 0x7F) and the unassigned ones.
QChar Windows1252Display(std::uint8_t byte);
constexpr char16_t kWindows1252Placeholder = u'.';

// ---- Character to byte ----
// The byte of a character, or nothing when the code page has no such character.
std::optional<std::uint8_t> UnicodeToWindows1252(QChar character);
// The bytes of a text, one a character: its Windows-1252 code, or '?' (0x3F) for a character the code
// page lacks, as Windows writes such a character in an 8-bit text. A character beyond U+FFFF (two
// UTF-16 units) is one character and gives one '?'.
QByteArray TextToWindows1252(const QString& text);

// ---- Case ----
// The small letter of a capital: A-Z, À-Þ except × (0xD7), and Š, Œ, Ž, Ÿ. Every other byte is returned
// as it is.
std::uint8_t Windows1252Lower(std::uint8_t byte);
// The same fold as a table of 256 entries, for scans that map many bytes.
const std::array<std::uint8_t, 256>& Windows1252LowerTable();

}  // namespace tessevo
