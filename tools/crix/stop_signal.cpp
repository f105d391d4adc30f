/*
 * Turns SIGINT, SIGTERM, SIGHUP and SIGPIPE into a stored number and a byte in a pipe, for code
 * that polls or waits. The state belongs to the process, not to the object, so the lifetimes of
 * two StopSignal objects must not overlap.
 */
#include "tools/crix/stop_signal.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace Crix
{

namespace
{

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t g_received = 0;
int g_wake[2] = {-1, -1};
struct sigaction g_old[sizeof kSignals / sizeof *kSignals];

void OnSignal(int signal_number)
{
    if (g_received == 0)
        g_received = signal_number;
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    if (g_wake[1] >= 0)
    {
        const char byte = 1;
        (void)!write(g_wake[1], &byte, 1); // a full pipe is already readable
    }
    errno = saved;
}

} // namespace

StopSignal::StopSignal()
{
    g_received = 0;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof *kSignals; ++i)
        sigaction(kSignals[i], &action, &g_old[i]);
}

StopSignal::~StopSignal()
{
    // The old handlers return before the pipe closes, so OnSignal cannot write to a closed
    // descriptor.
    for (size_t i = 0; i < sizeof kSignals / sizeof *kSignals; ++i)
        sigaction(kSignals[i], &g_old[i], nullptr);
    for (int& fd : g_wake)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

int StopSignal::Received()
{
    return g_received;
}

int StopSignal::WakeDescriptor()
{
    return g_wake[0];
}

} // namespace Crix
