/*
 * Counts nested scopes in one shared state, so RunningChanged is emitted for the outermost scope
 * alone.
 */
#include "platform/ToolLoop.h"

namespace tessevo {

ToolLoopState& ToolLoopState::Instance()
{
    static ToolLoopState state;
    return state;
}

void ToolLoopState::Reset()
{
    const bool was = Running();
    depth_ = 0;
    stopRequested_ = false;
    if (was)
        emit RunningChanged(false);
}

ToolLoopScope::ToolLoopScope()
{
    ToolLoopState& state = ToolLoopState::Instance();
    if (state.depth_++ == 0)
        emit state.RunningChanged(true);
}

ToolLoopScope::~ToolLoopScope()
{
    ToolLoopState& state = ToolLoopState::Instance();
    // After a Reset inside a loop the depth is already 0; the first test keeps it from going
    // negative.
    if (state.depth_ > 0 && --state.depth_ == 0)
        emit state.RunningChanged(false);
}

}  // namespace tessevo
