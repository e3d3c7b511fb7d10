#include "platform/ToolLoop.h"

namespace tessevo {

ToolLoopState& ToolLoopState::instance()
{
    static ToolLoopState state;
    return state;
}

void ToolLoopState::reset()
{
    const bool was = running();
    depth_ = 0;
    stopRequested_ = false;
    if (was)
        emit runningChanged(false);
}

ToolLoopScope::ToolLoopScope()
{
    ToolLoopState& state = ToolLoopState::instance();
    if (state.depth_++ == 0)
        emit state.runningChanged(true);
}

ToolLoopScope::~ToolLoopScope()
{
    ToolLoopState& state = ToolLoopState::instance();
    if (state.depth_ > 0 && --state.depth_ == 0)
        emit state.runningChanged(false);
}

}  // namespace tessevo
