// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE during a render: the handler only records the signal (and
// wakes whoever waits on WakeDescriptor), the render loop looks at it between frames and
// finishes the file properly. SIGPIPE (a reader of standard output, of the movie or of the
// progress, went away) ends the render as SIGTERM does, instead of killing the process.
#pragma once

namespace Crix
{

class StopSignal
{
public:
    // Installs the handlers; the destructor restores the old ones.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // The first signal received since construction, 0 when none.
    static int Received();
    // Readable once a signal was received (a pipe's read end; -1 when none could be made).
    static int WakeDescriptor();
};

} // namespace Crix
