// Deleters for the objects that cross the boundary into the plug-in: each is given up through its
// own release operation exactly once. Every owner in the plug-in (smart pointers, the timeline's
// run-time attachments) uses these.
#pragma once

#include <memory>

namespace Zentro
{

// Release(): host objects, sources, importers, frames, the crop/pan converter.
struct ReleaseObject
{
    template <typename Object> void operator()(Object* object) const
    {
        if (object)
            object->Release();
    }
};

// Destroy(): the clip readers.
struct DestroyObject
{
    template <typename Object> void operator()(Object* object) const
    {
        if (object)
            object->Destroy();
    }
};

template <typename Object> using ReleasePtr = std::unique_ptr<Object, ReleaseObject>;

} // namespace Zentro
