#include "trim/drift_history.h"

namespace Zentro
{

void CDriftHistory::Add(int32_t time, int32_t drift)
{
    if (drift == 0 || (!entries_.empty() && entries_.back().drift == drift))
        return;
    if (entries_.size() == kCapacity)
    {
        entries_.pop_front();
        // The cursor keeps designating the same entry; one on the dropped entry moves to the
        // entry that is now the oldest.
        if (cursor_ > 0)
            --cursor_;
    }
    entries_.push_back({time, drift});
}

int32_t CDriftHistory::Lookup(int32_t t)
{
    if (entries_.empty() || cursor_ >= entries_.size())
        return 0;
    for (size_t i = cursor_; i < entries_.size(); ++i)
    {
        if (entries_[i].time >= t)
        {
            cursor_ = i;
            return entries_[i].drift;
        }
    }
    cursor_ = entries_.size() - 1;
    return entries_.back().drift;
}

} // namespace Zentro
