// CParameterObject: an object a compositor hands out so that its parts (a watermark, a
// watermark's effect) can be set through SetParam. It belongs to its compositor (Release does
// nothing), is of kind 0 and draws nothing itself: SetPosition is ignored, Apply returns null
// and ApplyInPlace leaves the frame as it is.
#pragma once

#include "host/services/processing/video_object_base.h"

namespace HostServices
{

class CParameterObject : public CVideoObjectBase
{
public:
    int32_t GetKind() override { return 0; }
    void SetPosition(int32_t) override {}
    Zentro::IRawVideoFrame* Apply(const Zentro::PlacementBlock*, int32_t,
                                  Zentro::IRawVideoFrame*) override
    {
        return nullptr;
    }
    void ApplyInPlace(const Zentro::PlacementBlock*, int32_t, Zentro::IRawVideoFrame*) override {}

protected:
    CParameterObject() : CVideoObjectBase(true) {}
};

} // namespace HostServices
