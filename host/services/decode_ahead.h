// CDecodeAhead: decodes a source ahead of its reader, on a thread, between the reader's calls.
// - Once started, its thread pumps the source's decoding (CSourceDecoding::Pump, without setting
//   packets aside) step after step until `count` frames of the leading kind (video; audio
//   without video) are ready for the reader or kQueueLimit frames wait in all (a video stream
//   that gives nothing while audio goes on), the input is done or a step failed; after each
//   step it has the video frames next in line converted ahead. After a seek that is the
//   pre-roll to the target.
// - What its thread touches, and all it touches: the CSourceDecoding it drives, through Pump,
//   Ready, Waiting and StartConversions, and failure_; count_ and kind_ are set before the
//   thread starts and only read afterwards. Nothing else of the source is reached from it.
// - The owner (the source's calls, one thread at a time) holds a Pause over every call that
//   touches the decoding: the thread finishes the packet it is on, and no step starts until
//   the Pause ends, so only one thread at a time works on the decoding, and what the calls
//   deliver is what they deliver without decoding ahead.
// - A step that fails keeps its failure and stops decoding ahead; the owner raises it where
//   the reader reaches it (RaiseFailure) or forgets it (ForgetFailure, on a seek).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "host/services/background_steps.h"
#include "host/services/source_decoding.h"
#include "host/services/step_threads.h"

namespace HostServices
{

class CDecodeAhead
{
public:
    static constexpr size_t kQueueLimit = 64;

    // Does nothing until Start. decoding must outlive it, or Stop must be called first.
    explicit CDecodeAhead(CSourceDecoding& decoding);
    // Stops the thread.
    ~CDecodeAhead();
    CDecodeAhead(const CDecodeAhead&) = delete;
    CDecodeAhead& operator=(const CDecodeAhead&) = delete;

    // Starts decoding `count` frames ahead on a thread of `threads` (null: a thread of its own).
    void Start(size_t count, std::shared_ptr<CStepThreads> threads);
    // Stops decoding ahead for good: returns once the thread has left the decoding (joined, or
    // handed back to its pool). Called before the decoding goes.
    void Stop();

    // Converts ahead the video frames next in line (none unless started), for the owner once a
    // frame was taken.
    void StartConversions();
    // Raises the failure of a step, once; nothing when none failed.
    void RaiseFailure();
    void ForgetFailure() { failure_ = nullptr; }

    // Stops decoding ahead for its lifetime (the owner's call), then lets it go on.
    class Pause
    {
    public:
        explicit Pause(CDecodeAhead& ahead);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        CBackgroundSteps* worker_;
    };

private:
    // One step: false once enough waits, the input is done or a step failed.
    bool Step();
    bool Full() const;

    CSourceDecoding& decoding_;
    size_t count_ = 0;
    uint32_t kind_ = 0;
    std::exception_ptr failure_; // the thread's while it runs; the owner's while paused
    std::unique_ptr<CBackgroundSteps> worker_;
};

} // namespace HostServices
