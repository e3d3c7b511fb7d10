#pragma once
// The settings of the tests that take long random runs, from the environment, so a run can be replayed
// or made longer without a rebuild.

#include <cstdint>

namespace tessevo::test {

// The number in the environment variable name (decimal, or hexadecimal after "0x"), else fallback.
std::uint64_t SettingFromEnvironment(const char* name, std::uint64_t fallback);

}  // namespace tessevo::test
