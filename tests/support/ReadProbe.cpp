/*
 * Swaps two entries of the system-call table for wrappers that note the call, run the hook and
 * pass the call on to the entry found before. Plain function pointers carry no object, so the
 * wrappers reach the probe through one global state. Destruction puts the saved entries back, so
 * wrappers laid over the probe later must be removed first.
 */
#include "support/ReadProbe.h"

#include "core/SystemCalls.h"

#include <algorithm>
#include <stdexcept>

namespace tessevo::test {

namespace {

struct ProbeState {
    ReadProbe* probe = nullptr;
    ssize_t (*previous)(int, void*, size_t, off_t) = nullptr;
    ssize_t (*previousCopy)(int, off_t*, int, off_t*, size_t, unsigned) = nullptr;
    QList<ReadCall> calls;
};

ProbeState* g_probe = nullptr;

ssize_t ProbedPread(int fd, void* buffer, size_t count, off_t offset)
{
    const ReadCall call{fd, std::int64_t(offset), std::int64_t(count)};
    // Noted before the hook runs, so the hook finds its own call last in calls().
    g_probe->calls << call;
    if (g_probe->probe->beforeRead)
        g_probe->probe->beforeRead(call);
    return g_probe->previous(fd, buffer, count, offset);
}

// The system's own copy reads too: noted as a read of the source.
ssize_t ProbedCopy(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
{
    // The offset is copied beforehand because copy_file_range moves it on; offsetIn must not be
    // null.
    const ReadCall call{fdIn, std::int64_t(*offsetIn), std::int64_t(count)};
    g_probe->calls << call;
    if (g_probe->probe->beforeRead)
        g_probe->probe->beforeRead(call);
    return g_probe->previousCopy(fdIn, offsetIn, fdOut, offsetOut, count, flags);
}

}  // namespace

ReadProbe::ReadProbe()
{
    if (g_probe)
        throw std::logic_error("one ReadProbe at a time");
    g_probe = new ProbeState;
    g_probe->probe = this;
    g_probe->previous = Sys().pread;
    Sys().pread = &ProbedPread;
    g_probe->previousCopy = Sys().copy_file_range;
    Sys().copy_file_range = &ProbedCopy;
}

ReadProbe::~ReadProbe()
{
    Sys().pread = g_probe->previous;
    Sys().copy_file_range = g_probe->previousCopy;
    delete g_probe;
    g_probe = nullptr;
}

// The list belongs to the global state, so the reference ends with the probe.
const QList<ReadCall>& ReadProbe::calls() const { return g_probe->calls; }

QList<std::int64_t> ReadProbe::sizes() const
{
    QList<std::int64_t> result;
    for (const ReadCall& call : g_probe->calls)
        result << call.count;
    return result;
}

std::int64_t ReadProbe::largest() const
{
    std::int64_t result = 0;
    for (const ReadCall& call : g_probe->calls)
        result = std::max(result, call.count);
    return result;
}

}  // namespace tessevo::test
