// Holders for the run-time attachments of a timeline copy: the host objects a playback pipeline
// hangs on the timeline and its items while a clip plays. A holder owns its object and releases
// it exactly once (when it is reset or the holder goes); a copied holder starts empty, because
// the object belongs to the record it was attached to. The records holding them can therefore
// keep the copy constructors the compiler writes.
#pragma once

#include <utility>
#include <vector>

#include "base/release_ptr.h"

namespace Zentro
{

template <typename T, typename Free = ReleaseObject> class Attachment
{
public:
    Attachment() = default;
    // Takes ownership of object (null: nothing).
    Attachment(T* object) noexcept : object_(object) {}
    // A copy starts empty: the object stays with the original.
    Attachment(const Attachment&) noexcept {}
    Attachment(Attachment&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Attachment& operator=(Attachment&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    Attachment& operator=(const Attachment&) = delete;
    // Attaching goes through reset, so no release can be skipped or repeated by an assignment.
    Attachment& operator=(T*) = delete;
    ~Attachment() { reset(); }

    // Releases the object held (if any) and holds object instead. The holder is updated before
    // the release, so a release that looks at the record again finds the new state.
    void reset(T* object = nullptr)
    {
        T* old = std::exchange(object_, object);
        if (old)
            Free{}(old);
    }
    // Gives the object up without releasing it; the caller owns it.
    T* release() noexcept { return std::exchange(object_, nullptr); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    operator T*() const noexcept { return object_; }

private:
    T* object_ = nullptr;
};

// A list of attachments: its entries own what they hold, and a copied list starts empty.
template <typename T> class AttachmentList : public std::vector<T>
{
public:
    AttachmentList() = default;
    AttachmentList(const AttachmentList&) : std::vector<T>() {}
    AttachmentList(AttachmentList&&) noexcept = default;
    AttachmentList& operator=(const AttachmentList&) = delete;
    AttachmentList& operator=(AttachmentList&&) noexcept = default;
    ~AttachmentList() = default;
};

// A flag about what a pipeline found while playing; a copy starts false.
class RunTimeFlag
{
public:
    RunTimeFlag() = default;
    RunTimeFlag(bool value) noexcept : value_(value) {}
    RunTimeFlag(const RunTimeFlag&) noexcept {}
    RunTimeFlag& operator=(const RunTimeFlag&) = delete;
    RunTimeFlag& operator=(bool value) noexcept
    {
        value_ = value;
        return *this;
    }
    operator bool() const noexcept { return value_; }

private:
    bool value_ = false;
};

} // namespace Zentro
