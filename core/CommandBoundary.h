#pragma once
// The one boundary through which Qt enters the program's handlers.
//
// Every menu handler and control handler runs inside RunGuarded: a failure (I/O error, conversion error,
// exhausted memory, anything else thrown) ends the handler, is shown in the I/O error box, and control
// returns to the event loop. Nothing thrown ever crosses Qt's event dispatch.

#include <functional>

namespace tessevo {

void RunGuarded(const std::function<void()>& handler) noexcept;

// Wraps a member handler for connect(): the slot runs through RunGuarded.
template <typename Object, typename Handler>
auto Guarded(Object* object, Handler handler)
{
    return [object, handler]() { RunGuarded([object, handler]() { (object->*handler)(); }); };
}

}  // namespace tessevo
