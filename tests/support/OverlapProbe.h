#pragma once
// Whether a copy reads its source ahead while it writes. Each of the first few writes of runs to the
// destination (past the source's first MiB, where runs begin, and more than a block a call) waits up
// to 2 s for a read of the source that begins past the bytes it writes. A copy that reads and writes in
// turn on one thread cannot make such a read before the write returns.

#include <QString>

#include <atomic>
#include <cstdint>

namespace tessevo::test {

class FaultySystem;
class ReadRecorder;

class OverlapProbe {
public:
    // The destination's byte d is the source's byte d + shift (the extraction's start; for the second
    // source of a concatenation, minus the first's size). The recorder's beforeRead is taken.
    OverlapProbe(FaultySystem& system, ReadRecorder& recorder, const QString& source, const QString& destination,
                 std::int64_t shift, int writes = 3);

    int Waited() const { return waited_; }              // run writes that waited
    int ReadMeanwhile() const { return meanwhile_; }    // of them, those a read ahead came during

private:
    std::atomic<std::int64_t> furthest_{-1};   // the furthest offset of the source a read began at
    int waited_ = 0;
    int meanwhile_ = 0;
};

}  // namespace tessevo::test
