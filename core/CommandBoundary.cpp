#include "core/CommandBoundary.h"

#include "core/DialogServices.h"
#include "core/IoStatus.h"

#include <QString>

#include <new>

namespace tessevo {

namespace {

void ShowFailure(const QString& message) noexcept
{
    try {
        Dialogs().ShowError(ErrorBoxText(message));
    } catch (...) {
        // Nothing more can be reported once the box itself fails.
    }
}

QString UnexpectedFailure() { return QStringLiteral("Erreur inattendue"); }

}  // namespace

void RunGuarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const Failure& failure) {
        ShowFailure(failure.Message());
    } catch (const std::bad_alloc&) {
        ShowFailure(QStringLiteral("Mémoire insuffisante"));
    } catch (const std::exception& other) {
        // A failure without a text of its own must not make an empty box.
        const QString text = QString::fromLocal8Bit(other.what());
        ShowFailure(text.isEmpty() ? UnexpectedFailure() : text);
    } catch (...) {
        ShowFailure(UnexpectedFailure());
    }
}

}  // namespace tessevo
