/*
 * Process-wide variables hold the last signal and the two replaced handlers, so just one
 * StopSignal may exist at a time.
 */
#include "tools/crix/stop_signal.h"

#include <csignal>

namespace Crix
{

namespace
{

volatile std::sig_atomic_t g_received = 0;
struct sigaction g_old_int;
struct sigaction g_old_term;

void OnSignal(int signal_number)
{
    g_received = signal_number;
}

} // namespace

StopSignal::StopSignal()
{
    // Cleared before the handlers go in, so no newly caught signal is lost.
    g_received = 0;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_old_int);
    sigaction(SIGTERM, &action, &g_old_term);
}

StopSignal::~StopSignal()
{
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGTERM, &g_old_term, nullptr);
}

int StopSignal::Received()
{
    return g_received;
}

} // namespace Crix
