// The IAVVideoObject slots that a processing object does not use, filled once. Release
// deletes the object unless it is owned by another one (watermark and parameter objects
// belong to their compositor and ignore Release).
#pragma once

#include "zentro/host.h"

namespace HostServices
{

class CVideoObjectBase : public Zentro::IAVVideoObject
{
public:
    virtual ~CVideoObjectBase() = default;

    void Release() override
    {
        if (!owned_by_parent_)
            delete this;
    }
    void Reserved2() override {}
    void Reserved4() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved9() override {}

protected:
    explicit CVideoObjectBase(bool owned_by_parent) : owned_by_parent_(owned_by_parent) {}

private:
    bool owned_by_parent_;
};

} // namespace HostServices
