#pragma once
// The I/O status code of the user-interface thread, and the failures that travel as exceptions.
//
// Quiet file operations only record their failure here; raising operations look at it once their work
// is done and throw IoError when it is not 0. Taking the status returns it and clears it.

#include <QString>

#include <cstdint>
#include <exception>

namespace tessevo {

// ---- The program's own status codes (the host's error numbers are mapped in HostErrorCode) ----
namespace IoCode {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int MediumError = 23;      // a read or write the medium itself refused (a damaged sector)
constexpr int SharingViolation = 32;
constexpr int NoSuchDevice = 55;     // a name that opens no file nor disk (a socket, a device not there)
constexpr int InvalidParameter = 87;
constexpr int DiskFull = 112;
constexpr int NegativeSeek = 131;
constexpr int SeekOnDevice = 132;    // no position in what the name opens (a fifo, a socket)
constexpr int LinkLoop = 161;        // symbolic links that lead back to themselves
constexpr int NameTooLong = 206;
constexpr int FileTooLarge = 223;    // 2 GiB or more: outside what the hex editor's window reaches
constexpr int FileSystemLimit = 224; // a size the file system cannot hold (EFBIG: 4 GiB on FAT32)
constexpr int ReadPastEnd = 100;
constexpr int WriteIncomplete = 101;
constexpr int FileNotOpen = 103;
constexpr int InvalidNumber = 106;
// The program's own refusals to write a file another program changed since it was read (size, time
// or identity no longer those last seen), or cut shorter than the place to be written.
constexpr int ChangedElsewhere = 150;
constexpr int CutElsewhere = 151;
constexpr int NoRoomForBackup = 152;   // the backup's copy would not fit on its disk
constexpr int NoBackupName = 153;      // every name the backup may take is kept for another
}  // namespace IoCode

// ---- The status of this thread ----
int TakeIoStatus();                 // returns the pending code and clears it
int PeekIoStatus();                 // the pending code, left in place
void SetIoStatus(int code);         // records a failure (a later failure replaces an earlier one)
void RaiseIfIoFailed();             // throws IoError for a pending code, after clearing it

// ---- Failures ----
// Every failure that ends a command carries the text shown in the I/O error box (before the period rule).
class Failure : public std::exception {
public:
    explicit Failure(QString message) : message_(std::move(message)) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return "tessevo failure"; }
private:
    QString message_;
};

// A file operation that failed, with its status code.
class IoError : public Failure {
public:
    explicit IoError(int code);
    int Code() const { return code_; }
private:
    int code_;
};

// A text that is not a valid integer (ParseInteger).
class ConvertError : public Failure {
public:
    explicit ConvertError(const QString& text);
};

// The message of the I/O error box for a status code ("Fichier introuvable", "Erreur E/S 23", ...).
QString IoErrorMessage(int code);

// The text the error box shows for a message: a period is added when the last character's code is
// above that of "." (letters and digits get one; a closing parenthesis or a period does not).
QString ErrorBoxText(const QString& message);

// The program's code for a host error number (errno). Mapped here and nowhere else.
int HostErrorCode(int hostError);

}  // namespace tessevo
