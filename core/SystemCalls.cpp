#include "core/SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessevo {

namespace {

int HostOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostStat(const char* path, struct stat* info) { return ::stat(path, info); }

const SystemCalls kHost = {
    &HostOpen, &::pread, &::pwrite, &::fstat, &HostStat, &::close, &::chmod,
};

SystemCalls g_calls = kHost;

}  // namespace

SystemCalls& Sys() { return g_calls; }

const SystemCalls& HostSystemCalls() { return kHost; }

}  // namespace tessevo
