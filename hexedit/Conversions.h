#pragma once
// The hex editor window's prompt-driven tools: the go-to of a file position, and three number
// conversions that put their result on the clipboard.

namespace tessevo {

// ---- Go to ----
// Prompts "Goto file position..." with the cursor's offset in the editor and moves the cursor to the
// typed file position (decimal, or hexadecimal after "$", "x" or "0x"). In sector mode the scroll bar
// goes to that position's page first (which loads it), clamped to its range. A position the editor
// does not hold (a text that is no number counts as -1) shows "Invalid position". Nothing happens when
// the editor is empty or the prompt is cancelled.
void GotoFilePosition();

// ---- Conversions (they touch neither the editor nor the file) ----
// Each prompts with an empty line; a cancel or an empty entry ends it with the clipboard untouched.
// Otherwise the clipboard's text becomes the result, and a message repeats the entry as typed with it.

// The entry read as a number (hexadecimal only with a prefix; -1 when it is none), in signed decimal.
void HexaToDecimal();
// The entry read as a number (0 when it is none), in hexadecimal as an unsigned 32-bit value.
void DecimalToHexa();
// The Windows-1252 codes of the entry's characters in hexadecimal, one after the other, without
// separators or leading zeros ("abc" gives 616263, a tab gives 9; a character outside the code page
// gives 3F, its '?').
void TextToHexa();

}  // namespace tessevo
