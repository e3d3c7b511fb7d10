/*
 * Keeps one pending I/O code per thread and turns codes into exceptions and French messages. A
 * host error becomes a code in HostErrorCode, waits in t_status once SetIoStatus records it, and
 * leaves as an IoError when RaiseIfIoFailed finds it. IoErrorMessage supplies the exception's
 * text, without a final period, which ErrorBoxText adds.
 */
#include "core/IoStatus.h"

#include <cerrno>

namespace tessevo {

namespace {
// Each thread starts at 0 and sees only its own failures, so a failure on a worker thread must be
// handed over as a code to be raised elsewhere.
thread_local int t_status = 0;
}

int TakeIoStatus()
{
    const int code = t_status;
    t_status = 0;
    return code;
}

int PeekIoStatus() { return t_status; }

void SetIoStatus(int code) { t_status = code; }

void RaiseIfIoFailed()
{
    // Taking the code, not peeking at it, matters: left pending, it would make the next raising
    // operation throw for a failure already reported.
    if (t_status != 0)
        throw IoError(TakeIoStatus());
}

IoError::IoError(int code) : Failure(IoErrorMessage(code)), code_(code) {}

ConvertError::ConvertError(const QString& text)
    : Failure(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text))
{
}

QString IoErrorMessage(int code)
{
    switch (code) {
    case IoCode::FileNotFound: return QStringLiteral("Fichier introuvable");
    case IoCode::PathNotFound: return QStringLiteral("Nom de fichier incorrect");
    case IoCode::TooManyOpenFiles: return QStringLiteral("Trop de fichiers ouverts");
    case IoCode::AccessDenied: return QStringLiteral("Accès au fichier refusé");
    case IoCode::ReadPastEnd: return QStringLiteral("Lecture au-delà de la fin de fichier");
    case IoCode::WriteIncomplete: return QStringLiteral("Disque plein");
    case IoCode::InvalidNumber: return QStringLiteral("Saisie numérique incorrecte");
    case IoCode::NameTooLong:
        return QStringLiteral("Nom de fichier trop long : 255 octets au plus pour un nom, 4095 pour le chemin entier");
    case IoCode::NoSuchDevice:
        return QStringLiteral("Ni fichier ni disque : ce nom désigne une prise (socket) ou un périphérique absent");
    case IoCode::SeekOnDevice:
        return QStringLiteral("Aucune position dans ce fichier : un tube (fifo) ou une prise (socket) se lit sans "
                              "retour ni saut");
    case IoCode::LinkLoop:
        return QStringLiteral("Boucle de liens symboliques : ce nom ne mène à aucun fichier");
    case IoCode::ChangedElsewhere:
        return QStringLiteral("Le fichier a été modifié par un autre programme depuis sa lecture : rien n'a été "
                              "écrit. Rouvrez-le pour voir son contenu actuel");
    case IoCode::CutElsewhere:
        return QStringLiteral("Le fichier a été raccourci par un autre programme : la page affichée est au-delà "
                              "de sa fin, rien n'a été écrit. Rouvrez-le pour voir son contenu actuel");
    case IoCode::NoRoomForBackup:
        return QStringLiteral("Pas assez de place sur le disque pour la copie de sauvegarde (.bak) : rien n'a été "
                              "écrit");
    case IoCode::NoBackupName:
        return QStringLiteral("Aucun nom libre pour la copie de sauvegarde (.bak) : les copies gardées pour d'autres "
                              "fichiers ou d'autres ouvertures occupent tous ses noms, rien n'a été écrit");
    case IoCode::FileTooLarge:
        return QStringLiteral("Fichier trop volumineux : 2 Go (2147483648 octets) ou plus");
    case IoCode::FileSystemLimit:
        return QStringLiteral("Fichier trop volumineux pour le système de fichiers de la destination");
    // Codes without a text of their own are shown by number: DiskFull gives "Erreur E/S 112".
    default: return QStringLiteral("Erreur E/S %1").arg(code);
    }
}

QString ErrorBoxText(const QString& message)
{
    // The empty test comes first because back() needs at least one character. The comparison is by
    // character code alone, so "é" and "?" get a period, while "!" and ")" lie below "." and do
    // not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

int HostErrorCode(int hostError)
{
    switch (hostError) {
    case 0: return 0;
    case ENOENT: return IoCode::FileNotFound;
    case ENOTDIR: return IoCode::PathNotFound;
    case EMFILE:
    case ENFILE: return IoCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // A folder the system refuses to open for writing thus gets the same code as one FileHandle
    // refuses itself when opened for reading.
    case EISDIR: return IoCode::AccessDenied;
    case EIO: return IoCode::MediumError;
    case EBUSY:
    case ETXTBSY: return IoCode::SharingViolation;
    case EINVAL: return IoCode::InvalidParameter;
    case ENOSPC:
    case EDQUOT: return IoCode::DiskFull;
    case ENAMETOOLONG: return IoCode::NameTooLong;
    case ENXIO: return IoCode::NoSuchDevice;
    case ESPIPE: return IoCode::SeekOnDevice;
    case ELOOP: return IoCode::LinkLoop;
    case EFBIG:
    case EOVERFLOW: return IoCode::FileSystemLimit;
    // ENOMEM, 12 on Linux, becomes 1012 and is shown as "Erreur E/S 1012".
    default:
        // Any other host error keeps a code of its own, away from the program's codes above.
        return 1000 + hostError;
    }
}

}  // namespace tessevo
