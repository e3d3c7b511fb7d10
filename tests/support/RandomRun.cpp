/*
 * Reads an unsigned 64-bit setting from the environment, using the fallback when it is unset or
 * not a number.
 */
#include "support/RandomRun.h"

#include <QString>
#include <QtGlobal>

namespace tessevo::test {

std::uint64_t SettingFromEnvironment(const char* name, std::uint64_t fallback)
{
    bool ok = false;
    const std::uint64_t value = qEnvironmentVariable(name).toULongLong(&ok, 0);
    return ok ? value : fallback;
}

}  // namespace tessevo::test
