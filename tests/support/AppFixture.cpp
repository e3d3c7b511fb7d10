#include "support/AppFixture.h"

#include "support/IoStatusCheck.h"

#include "app/Startup.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "core/SystemCalls.h"
#include "hexedit/HexEditState.h"
#include "hexedit/Search.h"
#include "platform/Application.h"
#include "platform/HeldArrowKeys.h"
#include "platform/ToolLoop.h"
#include "tools/Extract.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace tessevo::test {

namespace {

// The offscreen platform says of every window that it cannot raise it or size it to its hints; that
// is no news in a test log.
QtMessageHandler g_previousHandler = nullptr;

void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

}  // namespace

void AppFixture::SetUp()
{
    static const bool quiet = [] {
        g_previousHandler = qInstallMessageHandler(QuietPlatformNotes);
        return true;
    }();
    Q_UNUSED(quiet);
    QCoreApplication::setApplicationName(QStringLiteral("tessevo"));
    dialogs.Clear();
    dialogs.onBox = nullptr;
    SetDialogs(&dialogs);
    Sys() = HostSystemCalls();
    TakeIoStatus();
    ToolLoopState::Instance().Reset();
    if (ApplicationTerminated()) {
        // An earlier test ended the program: the application is told to leave its loop, and every modal
        // dialog's loop would end at once from then on. Running the application's loop for a moment
        // takes that back, as a fresh start of the program has it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    ResetApplicationTerminated();
    Extraction.Reset();
    Shared.Reset();
    folder_ = std::make_unique<TempFolder>();
    // The hex editor's page file goes into the test's own folder, never the user's.
    HexEditModule.Reset();
    Search.Reset();
    HexEditModule.PageFolder = folder_->Path(QStringLiteral("pages"));
    HeldArrowKeys::Instance().Clear();
    CreateForms();
}

void AppFixture::TearDown()
{
    // Looked at before anything is torn down: closing the windows and the files must not hide a leak,
    // and must leave nothing pending of its own.
    VerifyNoIoStatusPending();
    DestroyForms();
    Extraction.Reset();
    Shared.Reset();
    HexEditModule.Reset();
    Search.Reset();
    VerifyNoIoStatusPending();
    ToolLoopState::Instance().Reset();
    SetDialogs(nullptr);
    folder_.reset();
}

QByteArray PatternBytes(qsizetype length, int seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i + seed) & 0xFF);
    return bytes;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace tessevo::test
