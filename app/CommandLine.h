#pragma once
// The program's command line: `tessevo [--normal | --sector] [FILE]`, `--help`, `--version`.
//
// Read before the application object exists, so help, version and mistakes are answered without a
// display. Qt's own window options (-platform, -style, -display, ...) are let through to the
// application object, which takes them off.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessevo {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    std::optional<std::uint8_t> mode;   // kNormalMode or kSectorMode when an option names it
    QString fileName;                   // empty: no file; else its full name
    QString platform;                   // the value of Qt's -platform option, when it is given
    QString output;                     // what to print before ending (help, version, the mistake and usage)
    int exitCode = 0;                   // for the actions but Run: 0, or 2 for a refused command line
};

// Reads the arguments (the program's name first, as main() receives them). A relative FILE is taken
// from the current folder.
CommandLine ReadCommandLine(const QStringList& arguments);

// The arguments of main() as text, in the system's encoding of file names.
QStringList ArgumentsOf(int argc, char** argv);

}  // namespace tessevo
