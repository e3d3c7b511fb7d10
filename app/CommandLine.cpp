/*
 * Turns the arguments of main() into a CommandLine value that says either to run, with mode, file
 * and platform, or to print a text and end. ArgumentsOf decodes the raw arguments first, and
 * ReadCommandLine then builds a parser, parses, and answers in a fixed order: mistakes of syntax,
 * help, version, then the rules between options and files. Nothing is printed and the process is
 * not ended here; tessevo_main does both from the action, output and exit code it gets back.
 */
#include "app/CommandLine.h"

#include "hexedit/HexEditState.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessevo {

namespace {

const QString kProgram = QStringLiteral("tessevo");
const QString kVersion = QStringLiteral("1.5");

// Qt's window options that take a value, and those that do not. The application object reads them;
// here they are only let through. Written with one dash, as Qt reads them.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("display"), QStringLiteral("geometry"),
    QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session"), QStringLiteral("name"),
    QStringLiteral("title")};
const QStringList kQtOptionsAlone = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                     QStringLiteral("dograb"), QStringLiteral("widgetcount")};

// Takes the parser's own help and rewrites only its start: a first line "Usage: X [options]
// [FILE]" becomes "Usage: tessevo [options] [FILE]", whatever X is.
QString Usage(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    // The parser names the program by the path it was started with; the usage line names it plainly.
    const int end = text.indexOf(u'\n');
    const int options = text.indexOf(QStringLiteral("[options]"));
    // The marker has to lie in the first line. If it is missing or comes later, the text stays as
    // the parser wrote it.
    if (end > 0 && options > 0 && options < end)
        text.replace(0, options, QStringLiteral("Usage: ") + kProgram + u' ');
    return text;
}

}  // namespace

// QFile::decodeName is the reverse of the encoding QFile applies when it opens a name, so a file
// named in the shell is found again under the same bytes.
QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

// The order of the checks decides what wins: "--help --normal --sector" shows the help, because
// the clash of modes is looked at only after help and version.
CommandLine ReadCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Works on files byte by byte: extract a byte range riding over unreadable blocks, join two files,\n"
        "write one file into another, CRC-32, and a hex editor (whole file or 512-byte sectors).\n"
        "With FILE, the file opens in the hex editor at start, as Tools > HexaEdit opens it."));
    // One dash or two, as Qt's own options are written; short options are not run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    const QCommandLineOption normal(QStringLiteral("normal"),
                                    QStringLiteral("Hex editor in normal mode: the whole file (Options > Hexaedit mode)."));
    const QCommandLineOption sector(QStringLiteral("sector"),
                                    QStringLiteral("Hex editor in sector mode: one 512-byte page at a time (the start mode)."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(normal);
    parser.addOption(sector);
    for (const QString& name : kQtOptionsWithValue) {
        // The value name makes the parser take the next argument along. Without it, "-style fusion
        // a.bin" would leave two positional arguments, and the command line would be refused for
        // naming two files.
        QCommandLineOption qt(name, QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const QString& name : kQtOptionsAlone) {
        QCommandLineOption qt(name);
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to open in the hex editor."),
                                 QStringLiteral("[FILE]"));

    CommandLine result;
    // Works on the one result by reference and returns a copy of it. It is called before mode,
    // file name or platform are filled in, so a refusal carries none of them.
    const auto refuse = [&](const QString& why) {
        result.action = CommandLine::Action::Refuse;
        result.exitCode = 2;
        result.output = kProgram + QStringLiteral(": ") + why + u'\n' + Usage(parser);
        return result;
    };
    // parse() only reports, whereas process() would print and end the program itself and wants an
    // application object, which does not exist yet.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.output = Usage(parser);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.output = kProgram + u' ' + kVersion + u'\n';
        return result;
    }
    if (parser.isSet(normal) && parser.isSet(sector))
        return refuse(QStringLiteral("--normal and --sector exclude each other."));
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return refuse(QStringLiteral("one file at most."));
    // With neither option, mode stays empty and ApplyCommandLine leaves the start mode alone.
    if (parser.isSet(normal))
        result.mode = kNormalMode;
    else if (parser.isSet(sector))
        result.mode = kSectorMode;
    // An empty argument counts as no file. The name is made absolute here, so "data/a.bin" given
    // in /work becomes "/work/data/a.bin" and no longer depends on the current folder.
    if (!files.isEmpty() && !files.front().isEmpty())
        result.fileName = QFileInfo(files.front()).absoluteFilePath();
    result.platform = parser.value(QStringLiteral("platform"));
    return result;
}

}  // namespace tessevo
