#pragma once
// Files that are legal but out of the ordinary, met on real systems: names longer than 259 characters,
// and a file that holds less than its size says.

#include <QString>

namespace tessevo::test {

// ---- Long names ----
// A file's full name of the chosen length whose first 259 characters name another file in the same
// folder, for showing that a name is used whole.
struct LongName {
    QString full;   // the long name, in folders of long names (no file there yet)
    QString cut;    // its first 259 characters: a file in the same folder, holding kCutContent
};

inline constexpr char kCutContent[] = "the file named with the first 259 characters";

// Makes the folders under folder and the file named cut. The last component of full stays under the
// system's 255 bytes, so the system accepts the name.
LongName MakeLongName(const QString& folder, int length = 300);

// ---- A file that holds less than its size ----
// The sysfs file /sys/kernel/mm/transparent_hugepage/enabled when this system has it, its size says
// more than it holds, and it opens for reading and writing (as the superuser); else empty. The tools
// only read it.
QString ShortSysfsFile();

}  // namespace tessevo::test
