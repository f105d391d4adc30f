// Ctrl-C and SIGTERM during a render: the handler only records the signal, the render loop
// looks at it between frames and finishes the file properly.
#pragma once

namespace Crix
{

class StopSignal
{
public:
    // Installs the handlers for SIGINT and SIGTERM; the destructor restores the old ones.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // The signal received since construction, 0 when none.
    static int Received();
};

} // namespace Crix
