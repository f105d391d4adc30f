// Tripwires for tests of hostile projects: a FIFO that tells whether anything opened it (an
// open of a FIFO blocks until the other end opens too, so any open of it shows, and the watch
// unblocks it), and a probe shared library that leaves a mark file when anything loads it.
#pragma once

#include <functional>
#include <string>

namespace IntegrationSupport
{

class CFifoTripwire
{
public:
    CFifoTripwire();
    ~CFifoTripwire();
    CFifoTripwire(const CFifoTripwire&) = delete;
    CFifoTripwire& operator=(const CFifoTripwire&) = delete;

    const std::string& Path() const { return path_; }
    // Runs action on a thread of its own and reports whether the FIFO was opened (for reading
    // or writing) while it ran. An action that blocks in opening the FIFO is released by
    // opening the other end; one that runs longer than timeout_ms counts as having opened it.
    bool OpenedDuring(const std::function<void()>& action, int timeout_ms = 10000);

private:
    std::string dir_;
    std::string path_;
};

// text with every from replaced by to (hostile projects are templates around the tripwires).
std::string Substitute(std::string text, const std::string& from, const std::string& to);

// The probe library (built with the tests) and whether it has been loaded since ResetProbeMark.
std::string ProbeLibraryPath();
void ResetProbeMark();
bool ProbeWasLoaded();

} // namespace IntegrationSupport
