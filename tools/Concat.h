#pragma once
// Concatenation: every byte of file 1 followed by every byte of file 2 into a new file, with the
// progress shown in the window captioned "Merge".

#include <QString>

namespace tessevo {

// The "Concat 2 files" command: asks for the two sources and the destination, then copies.
void ConcatCommand();

// The copy, of files of any size. Raises on the first failure (what was written stays written). Both
// sources are opened read-only. A destination that is one of the sources, or a source that is a
// character device or a fifo, is refused before anything is created. Returns at once while another
// tool loop runs.
void ConcatFiles(const QString& first, const QString& second, const QString& destination);

}  // namespace tessevo
