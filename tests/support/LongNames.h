#pragma once
// Names longer than 259 characters, for showing that a name is used whole: a file's full name of the
// chosen length whose first 259 characters name another file in the same folder.

#include <QString>

namespace tessevo::test {

struct LongName {
    QString full;   // the long name, in folders of long names (no file there yet)
    QString cut;    // its first 259 characters: a file in the same folder, holding kCutContent
};

inline constexpr char kCutContent[] = "the file named with the first 259 characters";

// Makes the folders under folder and the file named cut. The last component of full stays under the
// system's 255 bytes, so the system accepts the name.
LongName MakeLongName(const QString& folder, int length = 300);

}  // namespace tessevo::test
