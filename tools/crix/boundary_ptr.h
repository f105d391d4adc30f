// Owning pointers for objects handed across the host/plug-in boundary: each is given up
// exactly once, through its own Release.
#pragma once

#include <memory>

namespace Crix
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

} // namespace Crix
