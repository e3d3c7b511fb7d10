#pragma once
// Concatenation: every byte of file 1 followed by every byte of file 2 into a new file, with the
// progress shown in the window captioned "Merge".

#include <QString>

namespace tessevo {

// The "Concat 2 files" command: asks for the two sources and the destination, then copies.
void ConcatCommand();

// The copy. Raises on the first failure (what was written stays written). A destination that is one of
// the sources, or sources that reach 2 GiB, are refused before anything is created. Returns at once
// while another tool loop runs.
void ConcatFiles(const QString& first, const QString& second, const QString& destination);

}  // namespace tessevo
