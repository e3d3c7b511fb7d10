/*
 * Turns the text of a map into a RescueMap and back, and reads, saves and removes the file that
 * holds it. Reading goes from the file to its bytes, then line by line: the first line with words
 * is the position, the later ones are areas that must follow each other without a gap. Two more
 * readers look at the comment lines, which the parser skips, for the source's name and for the
 * positions given to ddrescue. Saving checks what the map's name holds, flushes the destination,
 * replaces the map and then syncs its folder; that order keeps a map on disk from claiming data
 * that is not there yet.
 */
#include "core/RescueMapFile.h"

#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/NewFile.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessevo {

namespace {

// ---- Reading ----

// The line cut at its comment and split at blanks.
std::vector<QByteArray> Words(QByteArray line)
{
    // "#" begins a comment; it is never part of a number or a status, so any "#" ends the words.
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0)
        line.truncate(hash);
    std::vector<QByteArray> words;
    // simplified() turns tabs and a carriage return into single spaces, so a file with CRLF line
    // ends reads the same. An empty line still splits into one empty word, dropped here, so blank
    // and comment lines give no words.
    for (const QByteArray& word : line.simplified().split(' ')) {
        if (!word.isEmpty())
            words.push_back(word);
    }
    return words;
}

enum class NumberRead { Ok, Bad, TooLarge };

// A non-negative integer as C++ writes one: decimal, "0x" hexadecimal or "0" octal.
NumberRead ReadNumber(const QByteArray& word, std::int64_t& value)
{
    int base = 10;
    qsizetype at = 0;
    // The size tests keep a lone "0" decimal and leave "0x" without digits to the octal branch,
    // where its 'x' is refused. So "0x10" is 16, "010" is 8 and "08" is bad. A sign is no digit,
    // so no negative number gets through.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (word.size() > 1 && word[0] == '0') {
        base = 8;
        at = 1;
    }
    if (at >= word.size())
        return NumberRead::Bad;
    std::int64_t result = 0;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return NumberRead::Bad;
        if (digit >= base)
            return NumberRead::Bad;
        // Checked at each digit, so a number of any length ends in TooLarge instead of wrapping.
        // The caller's value is written only on success.
        if (__builtin_mul_overflow(result, std::int64_t(base), &result) ||
            __builtin_add_overflow(result, std::int64_t(digit), &result))
            return NumberRead::TooLarge;
    }
    value = result;
    return NumberRead::Ok;
}

bool IsPhase(char c)
{
    for (MapPhase phase : {MapPhase::Copying, MapPhase::Trimming, MapPhase::Scraping, MapPhase::Retrying,
                           MapPhase::Filling, MapPhase::Generating, MapPhase::Finished}) {
        if (char(phase) == c)
            return true;
    }
    return false;
}

MapFault ReadPositionLine(const std::vector<QByteArray>& words, MapPosition& position)
{
    // Words holds no empty word, so the first character of each can be read. The pass may be left
    // out and then counts as 1.
    if (words.size() < 2 || words.size() > 3 || words[1].size() != 1 || !IsPhase(words[1][0]))
        return MapFault::BadStatusLine;
    const NumberRead pos = ReadNumber(words[0], position.pos);
    if (pos != NumberRead::Ok)
        return pos == NumberRead::TooLarge ? MapFault::TooLarge : MapFault::BadStatusLine;
    position.phase = MapPhase(words[1][0]);
    position.pass = 1;
    if (words.size() == 3) {
        // The pass is always decimal.
        bool ok = false;
        const int pass = words[2].toInt(&ok, 10);
        // toInt takes a leading '+', which a pass may not have. With base 10 given, "010" is pass
        // 10 here, while ReadNumber would make it 8.
        if (!ok || pass < 1 || words[2][0] == '+')
            return MapFault::BadStatusLine;
        position.pass = pass;
    }
    return MapFault::None;
}

MapFault ReadArea(const std::vector<QByteArray>& words, MapArea& area)
{
    if (words.size() != 3 || words[2].size() != 1 || !IsAreaStatus(words[2][0]))
        return MapFault::BadArea;
    for (auto [word, value] : {std::pair{&words[0], &area.pos}, std::pair{&words[1], &area.size}}) {
        const NumberRead read = ReadNumber(*word, *value);
        if (read != NumberRead::Ok)
            return read == NumberRead::TooLarge ? MapFault::TooLarge : MapFault::BadArea;
    }
    area.status = AreaStatus(words[2][0]);
    // RescueMap keeps no empty area, and its Set would drop one silently, so it is reported
    // instead.
    if (area.size == 0)
        return MapFault::EmptyArea;
    std::int64_t end = 0;
    // MapArea::End() adds without a check; refusing the overflow here lets the parser use it on
    // the areas it has accepted.
    if (__builtin_add_overflow(area.pos, area.size, &end))
        return MapFault::TooLarge;
    return MapFault::None;
}

// ---- Writing ----

QByteArray Hex(std::int64_t value)
{
    // Only the digits are put in capitals, not the "0x". The padding never cuts: 512 becomes
    // 0x00000200, and a number of nine digits keeps all nine.
    return "0x" + QByteArray::number(qulonglong(value), 16).toUpper().rightJustified(8, '0');
}

// ---- Saving ----

MapSaveResult Refused(const QString& cause) { return {IoCode::AccessDenied, cause}; }

// The cause of a host error, named where the error box's text would only give a number.
MapSaveResult HostFailure(int hostError, const QString& during)
{
    // A failure that brought no error number counts as EIO, so that it still has a cause to show.
    const int code = HostErrorCode(hostError != 0 ? hostError : EIO);
    QString cause;
    switch (code) {
    case IoCode::DiskFull: cause = QStringLiteral("Disque plein"); break;
    case IoCode::MediumError: cause = QStringLiteral("Erreur du support (E/S)"); break;
    case IoCode::NameTooLong: cause = QStringLiteral("Nom de fichier trop long"); break;
    default: cause = IoErrorMessage(code); break;
    }
    return {code, during.isEmpty() ? cause : during + QStringLiteral(" : ") + cause};
}

}  // namespace

// ---- Reading ----

QString MapReadError::Text() const
{
    // Only the faults found in a line use this prefix; those of the whole file, and a missing
    // position line, have no line to name.
    const QString at = QStringLiteral("ligne %1 : ").arg(line);
    switch (fault) {
    case MapFault::None: return {};
    case MapFault::NoStatusLine: return QStringLiteral("ce n'est pas une carte (aucune ligne d'état)");
    case MapFault::BadStatusLine:
        return at + QStringLiteral("ce n'est pas la ligne d'état d'une carte (position, état, passe)");
    case MapFault::BadArea: return at + QStringLiteral("ce n'est pas une zone d'une carte (position, taille, état)");
    case MapFault::EmptyArea: return at + QStringLiteral("zone de taille nulle");
    case MapFault::NotContiguous:
        return at + QStringLiteral("la zone ne commence pas où finit la précédente (trou ou chevauchement)");
    case MapFault::TooLarge: return at + QStringLiteral("position ou taille trop grande");
    case MapFault::NotAFile: return QStringLiteral("ce n'est pas un fichier ordinaire");
    case MapFault::FileTooLarge: return QStringLiteral("fichier trop grand pour une carte");
    case MapFault::Unreadable: return IoErrorMessage(HostErrorCode(hostError != 0 ? hostError : EIO));
    }
    return {};
}

bool ParseMapText(const QByteArray& text, MapContent& content, MapReadError& error)
{
    // Every failure leaves through here before content is touched, so the caller's map and
    // position stay as they were.
    auto fail = [&error](MapFault fault, int line) {
        error = {fault, line, 0};
        return false;
    };
    MapPosition position;
    bool havePosition = false;
    std::vector<MapArea> areas;
    int lineNumber = 0;
    for (const QByteArray& line : text.split('\n')) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++lineNumber;
        const std::vector<QByteArray> words = Words(line);
        if (words.empty())
            continue;
        if (!havePosition) {
            if (const MapFault fault = ReadPositionLine(words, position); fault != MapFault::None)
                return fail(fault, lineNumber);
            havePosition = true;
            continue;
        }
        MapArea area;
        if (const MapFault fault = ReadArea(words, area); fault != MapFault::None)
            return fail(fault, lineNumber);
        // Only the neighbours are compared. A first area that starts past 0 is accepted, and the
        // positions before it stay not tried, the status the map is built with below.
        if (!areas.empty() && area.pos != areas.back().End())
            return fail(MapFault::NotContiguous, lineNumber);
        areas.push_back(area);
    }
    if (!havePosition)
        return fail(MapFault::NoStatusLine, lineNumber);

    RescueMap map(areas.empty() ? 0 : areas.back().End());
    // Set merges neighbours of the same status, so the map may hold fewer areas than the text had
    // lines.
    for (const MapArea& area : areas)
        map.Set(area.pos, area.size, area.status);
    content.map = std::move(map);
    content.position = position;
    error = {};
    return true;
}

bool ReadMapFile(const QString& name, MapContent& content, MapReadError& error, QByteArray* textOut)
{
    auto fail = [&error](MapFault fault, int hostError) {
        error = {fault, 0, hostError};
        return false;
    };
    OpenedFile opened;
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer; with it the open
    // returns and the type check below refuses the FIFO.
    if (const int openError = OpenFile(HostName(name), O_RDONLY | O_NONBLOCK, 0, opened))
        return fail(MapFault::Unreadable, openError);
    const int fd = opened.fd;
    const struct stat& info = opened.info;
    QByteArray text;
    int hostError = 0;
    MapFault fault = MapFault::None;
    // The type and the size are checked before the buffer is made, so its length is bounded by
    // kMaxMapFileBytes plus one.
    if (!S_ISREG(info.st_mode)) {
        fault = MapFault::NotAFile;
    } else if (info.st_size > kMaxMapFileBytes) {
        fault = MapFault::FileTooLarge;
    } else {
        // One byte more than the size says, to see a file that grew.
        text.resize(qsizetype(info.st_size) + 1);
        const TransferResult read = ReadAt(fd, text.data(), text.size(), 0);
        if (read.error != 0) {
            fault = MapFault::Unreadable;
            hostError = read.error;
        } else if (read.done > kMaxMapFileBytes) {
            fault = MapFault::FileTooLarge;
        }
        // Cuts off the part of the buffer that was not read: the extra byte, and more where the
        // file shrank after its size was taken.
        text.truncate(qsizetype(read.done));
    }
    // The branches above only note their fault, so this one close serves success and failure
    // alike.
    Sys().close(fd);
    if (fault != MapFault::None)
        return fail(fault, hostError);
    // Handed over before parsing, so the caller has the text even where it turns out not to be a
    // map.
    if (textOut)
        *textOut = text;
    return ParseMapText(text, content, error);
}

std::optional<QByteArray> MapSourceComment(const QByteArray& text)
{
    static constexpr char kSource[] = "# Source: ";
    for (const QByteArray& line : text.split('\n')) {
        // What follows the prefix is returned as it stands, still quoted for the shell where
        // MapText quoted it. The prefix must match the one MapText writes.
        if (line.startsWith(kSource))
            return line.mid(int(sizeof kSource - 1));
        if (!Words(line).empty())
            break;   // the position line: the heading is over
    }
    return std::nullopt;
}

// ---- Where ddrescue put its copy ----

namespace {

// A position as ddrescue's options take one: a number as C++ writes it, then a multiplier: k, M, G, T,
// P, E (powers of 1000; K too) or Ki, Mi, ... (powers of 1024), or s for 512-byte sectors; a trailing
// B is allowed. Nothing for anything else.
std::optional<std::int64_t> DdrescuePosition(QByteArray word)
{
    // The suffixes come off from the end inwards: "4KiB" loses its B, then "Ki" gives 1024 and
    // leaves "4", so 4096. "2M" is 2000000 and "8s" is 4096.
    if (word.endsWith('B') && word.size() > 1)
        word.chop(1);
    std::int64_t multiplier = 1;
    if (word.endsWith('s')) {
        multiplier = 512;
        word.chop(1);
    } else {
        const bool binary = word.endsWith('i') && word.size() > 1;
        const char unit = binary ? word[word.size() - 2] : word.isEmpty() ? '\0' : word.back();
        // The place in the list is the power less one: k is at 0 and multiplies once, M at 1 and
        // multiplies twice. A digit is not in the list, so a bare number keeps all its characters
        // and a multiplier of 1.
        const int power = QByteArray("kMGTPE").indexOf(unit == 'K' ? 'k' : unit);
        if (power >= 0) {
            word.chop(binary ? 2 : 1);
            for (int i = 0; i <= power; ++i)
                multiplier *= binary ? 1024 : 1000;
        }
    }
    std::int64_t value = 0;
    // A unit alone, such as "Ki", leaves an empty word and is refused, as is a product past the
    // largest position.
    if (word.isEmpty() || ReadNumber(word, value) != NumberRead::Ok ||
        __builtin_mul_overflow(value, multiplier, &value))
        return std::nullopt;
    return value;
}

}  // namespace

DdrescueShift DdrescueShiftOf(const QByteArray& text)
{
    static constexpr char kCommandLine[] = "# Command line: ";
    DdrescueShift result;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(kCommandLine))
            continue;
        // Set even where no shift can be worked out, so a caller can tell an unreadable position
        // from a text without a command line.
        result.commandLine = true;
        const QList<QByteArray> words = line.mid(int(sizeof kCommandLine - 1)).simplified().split(' ');
        struct Option {
            const char* shortName;
            const char* longName;
            // Kept apart from value: an option given with an unreadable position must leave the
            // shift unknown, not fall back to the default.
            bool given = false;
            std::optional<std::int64_t> value;
        };
        Option input{"-i", "--input-position", false, {}}, output{"-o", "--output-position", false, {}};
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QByteArray& word = words[i];
            // Four spellings are taken: "-i 4096", "-i4096", "--input-position 4096" and
            // "--input-position=4096". Where an option is repeated, the last one counts.
            for (Option* option : {&input, &output}) {
                const QByteArray longEq = QByteArray(option->longName) + '=';
                if (word == option->shortName || word == option->longName) {
                    option->given = true;
                    option->value = i + 1 < words.size() ? DdrescuePosition(words[i + 1]) : std::nullopt;
                    // Steps over the value, so that it is not examined as an option itself.
                    ++i;
                } else if (word.startsWith(longEq)) {
                    option->given = true;
                    option->value = DdrescuePosition(word.mid(longEq.size()));
                } else if (word.startsWith(option->shortName) && !word.startsWith("--")) {
                    option->given = true;
                    option->value = DdrescuePosition(word.mid(2));
                } else {
                    // Not this option: tries the other one. A match reaches the break below
                    // instead.
                    continue;
                }
                break;
            }
        }
        const std::optional<std::int64_t> in = input.given ? input.value : std::optional<std::int64_t>(0);
        // ddrescue's default: the output position is the input position.
        const std::optional<std::int64_t> out = output.given ? output.value : in;
        // The shift is what to add to a position in the copy to get the one in the source: "-i 1M
        // -o 0" gives 1000000, and "-i 1M" alone gives 0, as both positions are then the same.
        if (in && out)
            result.shift = *in - *out;
        // The first command line decides; later ones are not looked at.
        return result;
    }
    return result;
}

// ---- Whether a map is one of this range ----

MapFit FitOfMap(const RescueMap& map, std::int64_t start, std::int64_t end, std::int64_t sourceSize)
{
    const std::int64_t extent = map.Extent();
    // The map may end where the range ends or where the source ends. For a range 512 .. 4096 of a
    // source of 10000 bytes, extents of 4096 and 10000 pass, while 8192 is another size.
    if (extent < end || (extent != end && extent != sourceSize))
        return MapFit::OtherSize;
    constexpr StatusSet kTried{AreaStatus::NotTrimmed, AreaStatus::NotScraped, AreaStatus::BadSector,
                               AreaStatus::Rescued};
    // Areas not tried may lie outside the range, as they claim nothing. Where the extent is the
    // range's end, the second search has an empty range and finds nothing.
    if (map.Find(kTried, 0, start) || map.Find(kTried, end, extent))
        return MapFit::OutsideRange;
    return MapFit::Fits;
}

QString MapFitText(MapFit fit)
{
    switch (fit) {
    case MapFit::Fits: return {};
    case MapFit::OtherSize: return QStringLiteral("la carte est celle d'une source d'une autre taille");
    case MapFit::OutsideRange: return QStringLiteral("la carte marque des positions hors de la plage à extraire");
    }
    return {};
}

// ---- Writing ----

QByteArray ShellQuoted(const QByteArray& bytes)
{
    // Unquoted, an empty name would vanish from the command and shift the arguments after it.
    if (bytes.isEmpty())
        return "''";
    bool plain = true;
    bool control = false;
    for (const char c : bytes) {
        // char may be signed, and a byte of a UTF-8 letter would then be negative and pass for a
        // control character below.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            control = true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              QByteArray("/._-+,:=@%").contains(c)))
            plain = false;
    }
    if (plain)
        return bytes;
    if (!control) {
        QByteArray quoted = "'";
        // Nothing can be escaped inside single quotes, so a quote closes them, stands escaped and
        // opens them again: it's becomes 'it'\''s'.
        for (const char c : bytes)
            quoted += c == '\'' ? QByteArray("'\\''") : QByteArray(1, c);
        return quoted + '\'';
    }
    // A raw newline would end the "#" line that MapText puts the name in, and the rest of the name
    // would be parsed as the position line. This form writes control characters as escapes and
    // keeps the name on one line.
    QByteArray quoted = "$'";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        case '\\': quoted += "\\\\"; break;
        case '\'': quoted += "\\'"; break;
        default:
            if (u < 0x20 || u == 0x7F)
                quoted += "\\x" + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            else
                quoted += c;
        }
    }
    return quoted + '\'';
}

QByteArray MapText(const MapContent& content, const MapHeading& heading)
{
    const QByteArray source = ShellQuoted(HostName(heading.source));
    const QByteArray destination = ShellQuoted(HostName(heading.destination));
    QByteArray text;
    text += "# Mapfile of a rescue by Tessevo\n";
    // Must come before the position line, where MapSourceComment stops looking.
    text += "# Source: " + source + '\n';
    text += "# Destination: " + destination + " (its byte 0 is byte " + Hex(heading.start) +
            " of the source; unreadable blocks hold \"0\" characters)\n";
    if (heading.written.isValid())
        text += "# Written: " + heading.written.toString(Qt::ISODate).toLatin1() + '\n';
    // The size is the length of the range, not its end: a start of 0x1000 and an end of 0x3000
    // give -s 0x00002000. The output position is 0 because the destination begins with the range's
    // first byte.
    text += "# To go on with GNU ddrescue: ddrescue -i " + Hex(heading.start) + " -s " +
            Hex(heading.end - heading.start) + " -o 0 " + source + ' ' + destination + ' ' +
            ShellQuoted(HostName(heading.mapName)) + '\n';
    text += "# current_pos  current_status  current_pass\n";
    // The enum's values are the characters of the format, so a cast writes them. The order is the
    // one ReadPositionLine expects: position, phase, pass.
    text += Hex(content.position.pos) + "     " + char(content.position.phase) + "               " +
            QByteArray::number(content.position.pass) + '\n';
    text += "#      pos        size  status\n";
    // Areas() runs from position 0 without a gap, which is what ParseMapText demands of the lines
    // it reads back.
    for (const MapArea& area : content.map.Areas())
        text += Hex(area.pos) + "  " + Hex(area.size) + "  " + char(area.status) + '\n';
    return text;
}

// ---- Saving ----

MapSaveResult SaveMapFile(const QString& mapName, const QByteArray& text, const std::function<int()>& flushDestination,
                          const QStringList& keep)
{
    const QByteArray path = HostName(mapName);
    if (path.isEmpty())
        return HostFailure(ENOENT, {});
    struct stat there {};
    const NameHolds holds = WhatNameHolds(path, &there);
    switch (holds) {
    case NameHolds::Nothing:
        break;
    case NameHolds::PlainFile:
    case NameHolds::LinkedFile:
        for (const QString& name : keep) {
            struct stat kept {};
            // Compares device and inode, not names, so a kept file is recognised through a link or
            // another path as well. A kept name that cannot be looked up is passed over.
            if (Sys().stat(HostName(name).constData(), &kept) == 0 && kept.st_dev == there.st_dev &&
                kept.st_ino == there.st_ino)
                return Refused(QStringLiteral("%1 est le fichier %2").arg(mapName, name));
        }
        break;
    case NameHolds::Unknown:
        // errno is read at once, before another call can change it.
        return HostFailure(errno, {});
    default:
        return Refused(QStringLiteral("%1 porte ce nom").arg(NameHoldsText(holds)));
    }

    // Comes after the checks, so a refused name costs no flush, and before the new map, since a
    // rescued area must be on disk before a map says so. If the flush fails, the map already there
    // is left alone.
    if (flushDestination) {
        if (const int error = flushDestination())
            return HostFailure(error, QStringLiteral("destination non écrite sur le disque"));
    }

    if (const int error = ReplaceWithNewFile(path, text, 0666))
        return HostFailure(error, {});
    // A new name in a folder survives a crash only once the folder itself is synced. A failure
    // here is reported although the new map is already in place.
    if (const int folderError = SyncFolderOf(path))
        return HostFailure(folderError, QStringLiteral("dossier de la carte non écrit sur le disque"));
    return {};
}

MapSaveResult SaveRescueMap(MapHeading heading, const MapContent& content, const std::function<int()>& flushDestination)
{
    // heading is a copy of the caller's, so the time set here stays in this save. The source is
    // passed as a file to keep, so a map named like it is refused.
    heading.written = QDateTime::currentDateTime();
    return SaveMapFile(heading.mapName, MapText(content, heading), flushDestination, {heading.source});
}

void RemoveLeftOverMapCopies(const QString& mapName)
{
    RemoveLeftOverNewFiles(HostName(mapName));   // a save makes its new map through ReplaceWithNewFile
}

int RemoveMapFile(const QString& mapName)
{
    const QByteArray path = HostName(mapName);
    struct stat there {};
    // lstat does not follow a link, so a link under the map's name fails the test for a regular
    // file below and is answered with EACCES rather than removed. For an empty name no call is
    // made and errno means nothing, hence the fixed ENOENT.
    if (path.isEmpty() || Sys().lstat(path.constData(), &there) != 0)
        return path.isEmpty() ? ENOENT : errno;
    if (!S_ISREG(there.st_mode))
        return EACCES;
    return Sys().unlink(path.constData()) == 0 ? 0 : errno;
}

}  // namespace tessevo
