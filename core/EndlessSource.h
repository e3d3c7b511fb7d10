#pragma once
// The refusal of a source that has no end to read up to: a character device (/dev/zero, a terminal) or
// a fifo. The tools and the hex editor ask before anything is opened or created, so a fifo is never
// waited at, and say it in a plain box, as the refusal of a file written into itself is said.

#include <QString>

#include <initializer_list>

namespace tessevo {

// The message that refuses such a source; empty for any other (a file, a disk, a missing name).
QString EndlessSourceMessage(const QString& source);

// The first of the sources' refusals, shown; true when one was shown.
bool RefusedAsEndless(std::initializer_list<QString> sources);

}  // namespace tessevo
