// Owning pointers for the host side's hold on objects handed across the host/plug-in boundary
// (importers, sources, frames, video objects): each is given up exactly once, through its own
// Release.
#pragma once

#include <memory>

namespace Zentro
{

struct BoundaryRelease
{
    template <class T> void operator()(T* object) const
    {
        if (object)
            object->Release();
    }
};

template <class T> using BoundaryPtr = std::unique_ptr<T, BoundaryRelease>;

} // namespace Zentro
