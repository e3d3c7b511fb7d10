#pragma once
// A real block device over an image file for a test: a loop device attached on construction and
// detached when it goes. Attaching needs the superuser and a system that offers loop devices; where
// either is missing, Attached() is false and Refusal() says why, for the test's QSKIP.

#include <QString>

namespace tessevo::test {

class LoopDevice {
public:
    explicit LoopDevice(const QString& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool Attached() const { return !device_.isEmpty(); }
    QString Device() const { return device_; }   // "/dev/loopN"
    QString Refusal() const { return refusal_; }

private:
    QString device_;
    QString refusal_;
};

}  // namespace tessevo::test
