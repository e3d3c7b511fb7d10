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

}  // namespace

void RunGuarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const Failure& failure) {
        ShowFailure(failure.message());
    } catch (const std::bad_alloc&) {
        ShowFailure(QStringLiteral("Mémoire insuffisante"));
    } catch (const std::exception& other) {
        ShowFailure(QString::fromLocal8Bit(other.what()));
    } catch (...) {
        ShowFailure(QStringLiteral("Erreur inattendue"));
    }
}

}  // namespace tessevo
