#pragma once
// A rescue map as a file, in GNU ddrescue's mapfile format, so a rescue begun here can be finished by
// ddrescue and the other way round: its text read (ddrescue's own maps too) and written, whether it fits
// a range, and its atomic replacement on disk.
//
// The text: lines starting with "#" (or a "#" after a blank) are comments; the first other line is the
// current-position line "pos status [pass]"; every later one an area "pos size status", contiguous
// from the first. Numbers are decimal, "0x" hexadecimal or "0" octal, as in C++.
//
// Every system call goes through the system-call table (core/SystemCalls.h), so tests can make them
// fail. Nothing here raises: failures come back as values.

#include "core/RescueMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace tessevo {

// ---- The current-position line ----
// What the rescue was doing when the map was written.
enum class MapPhase : char {
    Copying = '?',
    Trimming = '*',
    Scraping = '/',
    Retrying = '-',
    Filling = 'F',     // ddrescue's own modes, read and kept
    Generating = 'G',
    Finished = '+',
};
struct MapPosition {
    std::int64_t pos = 0;   // the position being read (the end of the block in a backward pass)
    MapPhase phase = MapPhase::Copying;
    int pass = 1;           // 1 or more; 1 when the line has no pass
    bool operator==(const MapPosition&) const = default;
};

// A map as its file holds it.
struct MapContent {
    RescueMap map;
    MapPosition position;
};

// ---- Reading ----
enum class MapFault {
    None,
    NoStatusLine,     // no line besides comments and blanks: not a map
    BadStatusLine,    // the first line is not "pos status [pass]"
    BadArea,          // a line that is not "pos size status"
    EmptyArea,        // an area of size 0
    NotContiguous,    // an area that does not begin where the one before it ends (a gap or an overlap)
    TooLarge,         // a number, or a position plus a size, past what 64 bits hold
    NotAFile,         // the name holds a folder, a pipe, a device
    FileTooLarge,     // more than kMaxMapFileBytes
    Unreadable,       // the file cannot be opened or read (hostError says why)
};
struct MapReadError {
    MapFault fault = MapFault::None;
    int line = 0;        // the line (from 1) of a fault of the text
    int hostError = 0;   // the errno of Unreadable
    QString Text() const;   // the reason in the program's words, with the line
};

// The largest map file read (a map of a disk with a million bad areas holds about 30 MB).
constexpr std::int64_t kMaxMapFileBytes = std::int64_t(256) << 20;

// Reads a map's text. An area list that begins after position 0 gets a not-tried area before it, so the
// map always starts at 0; neighbours of one status are merged. False with the fault and its line;
// content is then left as it was.
bool ParseMapText(const QByteArray& text, MapContent& content, MapReadError& error);

// Reads the map file at name (a link is followed; the open never waits on a pipe). False with the reason.
// With text, the file's bytes go there too (its comments say more than the map: MapSourceComment).
bool ReadMapFile(const QString& name, MapContent& content, MapReadError& error, QByteArray* text = nullptr);

// The source a map names in its "# Source: " comment, as MapText wrote it (shell-quoted); nothing when
// the text has no such comment before its position line (a map of ddrescue's own names its source only
// in its command line).
std::optional<QByteArray> MapSourceComment(const QByteArray& text);

// Where a map of GNU ddrescue's own put its copy: ddrescue writes source position p at p - input position
// + output position of its output (the output position is the input position unless -o says another),
// so its copy is one whose byte 0 is source position start only when input - output position = start.
// Read from the "# Command line:" comment of ddrescue's maps.
struct DdrescueShift {
    bool commandLine = false;             // the map gives ddrescue's command line
    std::optional<std::int64_t> shift;    // input - output position; nothing when a number cannot be read
};
DdrescueShift DdrescueShiftOf(const QByteArray& text);

// ---- Whether a map is one of this range ----
enum class MapFit {
    Fits,
    OtherSize,      // the map ends neither at the range's end nor at the source's end
    OutsideRange,   // a position outside start .. end - 1 is marked tried (anything but not tried)
};
// Whether map can go on with the rescue of the source positions start .. end - 1. A map ends at the
// range's end (written here) or at the source's end (written by ddrescue with -s); sourceSize < 0: not
// known.
MapFit FitOfMap(const RescueMap& map, std::int64_t start, std::int64_t end, std::int64_t sourceSize = -1);
QString MapFitText(MapFit fit);

// ---- Writing ----
// What the comment lines at the top of a map say.
struct MapHeading {
    QString source;        // the names, as the program was given them
    QString destination;
    QString mapName;
    std::int64_t start = 0;   // the range of source positions: the destination's byte 0 is start
    std::int64_t end = 0;
    QDateTime written;     // left out when not valid
};

// The text of a map: the comment lines (the names quoted as a shell takes them, so each comment stays one
// line whatever a name holds), a line that gives the ddrescue command that goes on with the rescue of
// exactly this range (-i start -s size -o 0), the current-position line, then the areas in hexadecimal.
QByteArray MapText(const MapContent& content, const MapHeading& heading);

// A name (its bytes) quoted as a POSIX shell reads it back: as it is when it holds only plain characters,
// else in single quotes, or in $'...' with escapes where it holds a newline or another control character.
QByteArray ShellQuoted(const QByteArray& bytes);

// ---- Saving ----
struct MapSaveResult {
    int code = 0;    // 0, or the program's status code of the cause
    QString cause;   // the cause in words ("Disque plein", "... n'est pas un fichier ordinaire")
    bool Saved() const { return code == 0; }
};

// Replaces the map at mapName by text, atomically: first flushDestination puts the destination's bytes
// on the medium (it returns 0 or an errno), so the map never counts as rescued bytes that a power cut
// could lose; then the text goes into a new temporary file beside the map (never through a link, never
// an existing file), flushed, renamed over mapName, and the folder flushed: the steps of every new file
// (ReplaceWithNewFile and SyncFolderOf, core/NewFile.h). A name that holds anything but a plain file, or
// one of the files in keep (the source, say), is left as it is and refused. On a failure the map is the
// earlier one (or none) and no temporary file is left.
MapSaveResult SaveMapFile(const QString& mapName, const QByteArray& text, const std::function<int()>& flushDestination,
                          const QStringList& keep = {});
// The save of a running rescue's map: its text with the heading of the rescue of heading.source's
// positions heading.start .. heading.end into heading.destination, written now, saved by SaveMapFile at
// heading.mapName after flushDestination, the source kept from being replaced.
MapSaveResult SaveRescueMap(MapHeading heading, const MapContent& content, const std::function<int()>& flushDestination);

// Removes the temporary files a save killed on its way left beside the map at mapName: hidden plain files
// of this user named as a save names them (".NAME.tmp" and six letters or digits). Anything else stays.
void RemoveLeftOverMapCopies(const QString& mapName);

// Removes the map at mapName when it is a plain file: 0, or the errno (ENOENT when there is none; EACCES
// for anything but a plain file, which is left).
int RemoveMapFile(const QString& mapName);

}  // namespace tessevo
