#pragma once
// Pacing of the block loops: when to let pending events run and when to bring counters up to date.
//
// A pass of pending events costs about a microsecond and a repaint of the counters a hundred or more,
// against 5 to 16 µs for a 32 KiB block, so doing either after every block would dominate a copy. The
// loops call these between blocks: events run at most every ~2 ms, counters are due at most every
// ~20 ms. A clock check costs some 30 ns.

#include <chrono>

namespace tessevo {

// Lets every pending window event run now (repaints, moves, menu and control clicks).
void ProcessMessages();

class LoopPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kEventInterval = std::chrono::milliseconds(2);
    static constexpr auto kCounterInterval = std::chrono::milliseconds(20);

    LoopPacer();

    // Runs a pass of pending events if ~2 ms have passed since the last pass; true when it ran.
    bool LetEventsRun();
    // True (and restarts the wait) when ~20 ms have passed since the counters were last shown.
    bool CountersDue();

private:
    Clock::time_point lastEvents_;
    Clock::time_point lastCounters_;
};

}  // namespace tessevo
