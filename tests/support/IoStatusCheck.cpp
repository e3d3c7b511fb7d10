/*
 * Takes the pending I/O status, which also clears it, and turns a non-zero code into a failure of
 * the running test.
 */
#include "support/IoStatusCheck.h"

#include "core/IoStatus.h"

#include <QByteArray>
#include <QTest>

namespace tessevo::test {

void VerifyNoIoStatusPending()
{
    const int code = TakeIoStatus();
    if (code != 0) {
        const QByteArray message = "an I/O status was left pending: " + QByteArray::number(code);
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
}

}  // namespace tessevo::test
