/*
 * Raises a flag, then asks the event loop to exit with code 0; the flag stays up until reset.
 */
#include "platform/Application.h"

#include <QCoreApplication>

namespace tessevo {

namespace {
bool g_terminated = false;
}

void TerminateApplication()
{
    g_terminated = true;
    QCoreApplication::exit(0);
}

bool ApplicationTerminated() { return g_terminated; }

void ResetApplicationTerminated() { g_terminated = false; }

}  // namespace tessevo
