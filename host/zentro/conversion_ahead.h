// Converting a source's pictures before its reader asks for them.
//
// A decoded source that decodes ahead of its reader has pictures waiting; the reader's converter
// will turn each into the one format and size its timeline plays at. CConversionAhead learns
// that target from the converter and, from then on, has the pictures its source starts converted
// by a small pool of threads shared by all sources, each picture whole by one thread (no slice
// threads to wake for every picture, and no reader waiting for them). The converter then takes
// the finished picture instead of converting.
//
// What a taken picture holds is exactly what the converter would have made itself: the same
// scaler with the same settings, which give the same picture with or without slice threads.
// A prepared picture keeps its own reference to the source picture, so nobody may write into
// those pixels meanwhile (they are not writable); the converter takes the result only for
// a picture with the very same pixels and for the very target it was made for, and converts
// itself otherwise: when the picture was not reached yet by the pool, when its conversion failed
// (the converter then meets the error itself), or when it asks for another target, which then
// becomes the target of what comes next. When pictures go on being converted that no converter
// asks for (clips that need no conversion), converting ahead stops until a converter asks again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "host/zentro/av_handles.h"

namespace Zentro
{

class CConversionPool;
class CPreparedPicture;

// The format and size a reader converts to; no format: not known yet.
struct ConversionTarget
{
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    bool operator==(const ConversionTarget& other) const;
};

class CConversionAhead
{
public:
    // The prepared picture of a picture that waits for its reader, not converted until
    // Start; it must not outlive this object. Any thread may call this object (the sources
    // sharing it share the target under a lock); a prepared picture is called by one thread at
    // a time, its owner's.
    std::unique_ptr<CPreparedPicture> Prepare();

    ConversionTarget Target();

    // Threads of the pool for a machine of that many cores.
    static int PoolThreadsFor(unsigned cores);

    // Pictures converted one after the other for nobody that stop converting ahead.
    static constexpr int kUnusedLimit = 16;

private:
    friend class CPreparedPicture;
    void Want(const ConversionTarget& target);
    // A converted picture that was released without a converter asking for it.
    void Unused();

    std::mutex mutex_;
    ConversionTarget target_;
    int unused_ = 0; // converted pictures released since a converter last asked
};

class CPreparedPicture
{
public:
    // A picture being converted is waited for; one that no thread took yet is withdrawn.
    ~CPreparedPicture();
    CPreparedPicture(const CPreparedPicture&) = delete;
    CPreparedPicture& operator=(const CPreparedPicture&) = delete;

    // Has the pool convert `picture` (the one this was prepared for) to the target a reader
    // asked for last, unless it was started before, no target is known yet, the picture is of
    // the target's format and size already (a converter hands it on as it is) or there is no
    // memory for the converted picture.
    void Start(const AVFrame* picture);
    // Whether Start handed the picture to the pool; whether the pool has converted it.
    bool Started() const { return source_ != nullptr; }
    bool Converted() const;

    // The converted picture when it was made from `picture`'s pixels for `target`, waiting
    // while a thread converts it; null otherwise. Either way `target` becomes the target of
    // what is started next. The result carries pixels only: the caller copies the properties.
    AVFramePtr Take(const AVFrame* picture, const ConversionTarget& target);

private:
    friend class CConversionAhead;
    friend class CConversionPool;
    enum class State
    {
        kIdle,    // not converted ahead, or withdrawn
        kWaiting, // in the pool's list
        kRunning, // a pool thread converts it
        kDone,    // result_ holds the converted picture
        kFailed,  // the conversion failed
    };

    explicit CPreparedPicture(CConversionAhead* link) : link_(link) {}
    bool SamePixels(const AVFrame* picture) const;
    // The pool's calls; it may hold its own lock meanwhile (this picture's is never held while
    // taking the pool's).
    void SetState(State state);
    // From waiting to withdrawn; false when it was not waiting.
    bool Withdraw();
    // Waits while a thread converts it; whether it was converted.
    bool AwaitConversion();

    CConversionAhead* const link_;
    bool asked_ = false; // a converter asked for it
    // Set by Start, before the pool sees the picture.
    AVFramePtr source_; // null until converted ahead
    ConversionTarget target_;
    // Where the pool has got with it, written by the pool: this picture's own, under its lock.
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    State state_ = State::kIdle;
    // Allocated by Start; its pixels are written by the pool thread while kRunning.
    AVFramePtr result_;
};

} // namespace Zentro
