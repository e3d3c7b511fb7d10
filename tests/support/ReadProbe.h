#pragma once
// Watches the reads the file layer makes: every pread (and every copy the system makes between two
// files, as a read of its source) is noted (descriptor, offset, size asked) and an
// optional hook runs before it, so a test can act at a chosen point of a running copy (click a control,
// close a window) or slow the reads down until something has happened.
//
// It wraps whatever read call is in force when it is created (the host's, or a FaultySystem's), so the
// two combine: create the FaultySystem first, then the probe. The previous call is restored on
// destruction.

#include <QList>

#include <cstdint>
#include <functional>

#include <sys/types.h>

namespace tessevo::test {

struct ReadCall {
    int fd;
    std::int64_t offset;
    std::int64_t count;
};

class ReadProbe {
public:
    ReadProbe();
    ~ReadProbe();
    ReadProbe(const ReadProbe&) = delete;
    ReadProbe& operator=(const ReadProbe&) = delete;

    // Runs before each read with the call about to be made; the read then goes on as it stands.
    std::function<void(const ReadCall&)> beforeRead;

    const QList<ReadCall>& calls() const;
    QList<std::int64_t> sizes() const;     // the sizes asked, in order
    std::int64_t largest() const;          // the largest size asked, 0 when nothing was read
};

}  // namespace tessevo::test
