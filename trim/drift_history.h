// CDriftHistory: the bounded list of (time, drift) entries between counted audio time and the
// source's audio timestamps, looked up with a cursor that only moves forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Zentro
{

class CDriftHistory
{
public:
    static constexpr size_t kCapacity = 500;

    // Nothing when drift is 0 or equals the newest entry's; the oldest entry goes first when
    // full (the cursor keeps designating the same entry).
    void Add(int32_t time, int32_t drift);
    // The drift of the first entry at or after the cursor whose time >= t (the cursor stays on
    // it); else the newest drift with the cursor on the newest entry; 0 when empty.
    int32_t Lookup(int32_t t);
    size_t Size() const { return entries_.size(); }

private:
    struct Entry
    {
        int32_t time;
        int32_t drift;
    };
    std::deque<Entry> entries_;
    size_t cursor_ = 0;
};

} // namespace Zentro
