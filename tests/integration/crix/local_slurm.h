// A one-node Slurm cluster on this machine for one test: munged with a key of its own,
// slurmctld and slurmd on free loopback ports, from a slurm.conf written into a private
// directory (SLURM_CONF points the clients at it). Needs root. The destructor cancels what is
// still queued and stops the three daemons, whatever happened.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace CrixTest
{

class LocalSlurm
{
public:
    LocalSlurm();
    ~LocalSlurm();
    LocalSlurm(const LocalSlurm&) = delete;
    LocalSlurm& operator=(const LocalSlurm&) = delete;

    // Starts the daemons and waits (at most timeout_seconds) for the node to be idle. False
    // with why() when they do not come up: this sandbox cannot run them.
    bool Start(int timeout_seconds);
    const std::string& Why() const { return why_; }

    // Waits until job is no longer queued or running; its final state ("COMPLETED",
    // "FAILED", ...), or "TIMEOUT" when it did not end within timeout_seconds.
    std::string Wait(const std::string& job, int timeout_seconds) const;

    // The environment assignment that points Slurm's clients at this cluster.
    std::string Environment() const { return "SLURM_CONF='" + config_ + "'"; }
    // The last lines of the daemons' logs, for a failure message.
    std::string Logs() const;

private:
    void Stop();

    TestSupport::TempDir dir_;
    std::string config_;
    std::string why_;
    bool started_ = false;
};

// Whether every program is on the path (or in /usr/sbin).
bool ProgramsInstalled(const char* const* names, std::string* missing);

} // namespace CrixTest
