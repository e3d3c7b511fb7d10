/*
 * Turns the kind KindOf finds for a name into a refusal text, where an empty text means the source
 * is accepted, and shows the first refusal in a box.
 */
#include "core/EndlessSource.h"

#include "core/DialogServices.h"
#include "core/FileHandle.h"

namespace tessevo {

QString EndlessSourceMessage(const QString& source)
{
    switch (KindOf(source)) {
    case FileKind::CharacterDevice:
        return QStringLiteral("La source est un périphérique sans fin, ni fichier ni disque : %1").arg(source);
    case FileKind::Fifo:
        return QStringLiteral("La source est un tube (fifo), sans taille ni fin : %1").arg(source);
    default:
        return {};
    }
}

bool RefusedAsEndless(std::initializer_list<QString> sources)
{
    // Stops at the first refusal, so several endless sources still raise one box.
    for (const QString& source : sources) {
        if (const QString message = EndlessSourceMessage(source); !message.isEmpty()) {
            Dialogs().ShowMessage(message);
            return true;
        }
    }
    return false;
}

}  // namespace tessevo
