#pragma once
// The one boundary through which Qt enters the program's handlers.
//
// Every menu handler and control handler runs inside RunGuarded: a failure (I/O error, conversion error,
// exhausted memory, anything else thrown) ends the handler, is shown in the I/O error box, and control
// returns to the event loop. Nothing thrown ever crosses Qt's event dispatch.

#include <functional>
#include <utility>

namespace tessevo {

void RunGuarded(const std::function<void()>& handler) noexcept;

// Wraps a member handler for connect(): the slot runs through RunGuarded, with the signal's arguments
// passed on (a key code and its modifiers, an offset). The handler may belong to a base class.
template <typename Object, typename Class, typename... Args>
auto Guarded(Object* object, void (Class::*handler)(Args...))
{
    return [object, handler](Args... args) {
        RunGuarded([&]() { (object->*handler)(std::forward<Args>(args)...); });
    };
}

}  // namespace tessevo
