#pragma once
// How the hex editor's find commands read what the user typed into a byte pattern.
//
// A "text" search puts a capital T in front of the entry first. Then an entry that begins with "T" is
// text ignoring case, with "t" text with exact case (the pattern being the rest, as typed, in
// Windows-1252), and anything else (a leading blank too) hexadecimal: lower-cased, every character
// but 0-9 and a-f dropped, a "0" put in front of an odd count of digits, the digits taken in pairs from
// the left, the first of a pair the high half.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessevo {

// The kinds the two commands set: "hexa" for "Find hexa", "text" for "Find text".
inline const QString kSearchKindHexa = QStringLiteral("hexa");
inline const QString kSearchKindText = QStringLiteral("text");

// What an entry asks to search for.
struct SearchRequest {
    QByteArray pattern;        // never empty
    bool ignoreCase = false;   // the entry began with "T"
    bool text = false;         // the entry began with "T" or "t"
};

// The search an entry of that kind asks for; nothing when it asks for none (an empty entry, no
// hexadecimal digit left, a "T" or "t" alone). A character outside Windows-1252 searches for '?'.
std::optional<SearchRequest> ReadSearchEntry(const QString& entry, const QString& kind);

}  // namespace tessevo
