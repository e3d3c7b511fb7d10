/*
 * Runs the losetup tool to attach an image to a free loop device, and again to detach it.
 */
#include "support/LoopDevice.h"

#include <QProcess>

#include <unistd.h>

namespace tessevo::test {

LoopDevice::LoopDevice(const QString& image)
{
    if (::geteuid() != 0) {
        refusal_ = QStringLiteral("loop devices need the superuser; not run as root here");
        return;
    }
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image});
    // A tool that cannot be started also makes waitForFinished return false, so a missing losetup
    // ends as a refusal.
    if (!losetup.waitForFinished(10000) || losetup.exitCode() != 0) {
        refusal_ = QStringLiteral("losetup refused here: ") +
                   QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed();
        return;
    }
    device_ = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
}

LoopDevice::~LoopDevice()
{
    // device_ stays empty when the constructor gave up, and then there is nothing to detach.
    if (Attached())
        QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("--detach"), device_});
}

}  // namespace tessevo::test
