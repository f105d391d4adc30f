/*
 * Detects two side effects of running an action: opening a named pipe and loading a shared
 * library. The pipe is watched live, by polling its write end while the action runs on a second
 * thread. The library is checked afterwards, through a mark file whose path is passed in an
 * environment variable, so ResetProbeMark has to run before the action and ProbeWasLoaded after
 * it. Both kinds of path lie under the same temporary root.
 */
#include "support/hostile_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IntegrationSupport
{
namespace
{

// Where the probe library writes its mark: the constructor reads this variable.
constexpr const char* kProbeMarkVariable = "CLIPROW_PROBE_MARK";

std::string TempRoot()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

} // namespace

CFifoTripwire::CFifoTripwire()
{
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    std::string pattern = TempRoot() + "/cliprow-fifo-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/tripwire";
    if (mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

CFifoTripwire::~CFifoTripwire()
{
    // The pipe goes first because rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
}

bool CFifoTripwire::OpenedDuring(const std::function<void()>& action, int timeout_ms)
{
    std::atomic<bool> done{false};
    std::thread runner(
        [&]
        {
            action();
            done = true;
        });
    bool opened = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done)
    {
        // A non-blocking open for writing succeeds only while someone holds the read end.
        const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
        {
            opened = true;
            close(writer); // the reader sees the end of the file
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            opened = true;
            // Release a writer blocked in open as well.
            const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader >= 0)
            {
                // Holding the read end for a moment gives a writer blocked in open time to return
                // before it closes again.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                close(reader);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread refers to locals of this function, so it must be joined before returning. An
    // action that never ends keeps the loop above running, past the deadline too.
    runner.join();
    return opened;
}

std::string Substitute(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so replacing "a" with "aa" ends instead of
    // matching its own output. The text searched for must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ProbeLibraryPath()
{
    return CLIPROW_PROBE_LIBRARY;
}

static std::string ProbeMarkPath()
{
    return TempRoot() + "/cliprow-probe-mark-" + std::to_string(getpid());
}

void ResetProbeMark()
{
    // The path holds this process's id, and the variable is set before the old mark is removed, so
    // a mark found later comes from a load after this call.
    setenv(kProbeMarkVariable, ProbeMarkPath().c_str(), 1);
    std::remove(ProbeMarkPath().c_str());
}

bool ProbeWasLoaded()
{
    struct stat info
    {
    };
    // The probe creates an empty file, so its existence is the whole signal.
    return stat(ProbeMarkPath().c_str(), &info) == 0;
}

} // namespace IntegrationSupport
