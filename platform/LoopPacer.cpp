/*
 * Keeps two independent steady-clock marks, one for event passes and one for counters, each
 * compared with its own interval.
 */
#include "platform/LoopPacer.h"

#include <QCoreApplication>

namespace tessevo {

void ProcessMessages() { QCoreApplication::processEvents(); }

LoopPacer::LoopPacer() : lastEvents_(Clock::now()), lastCounters_(Clock::now()) {}

bool LoopPacer::LetEventsRun()
{
    const auto now = Clock::now();
    if (now - lastEvents_ < kEventInterval)
        return false;
    ProcessMessages();
    // Read again after the pass, so the time the handlers took does not count towards the next
    // interval.
    lastEvents_ = Clock::now();
    return true;
}

bool LoopPacer::CountersDue()
{
    const auto now = Clock::now();
    if (now - lastCounters_ < kCounterInterval)
        return false;
    lastCounters_ = now;
    return true;
}

}  // namespace tessevo
