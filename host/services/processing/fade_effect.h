// "fadefromblack" / "fadetoblack": the picture fades from black, or to black, over the
// effect's "duration" (ms; 1000 when not given or open-ended), starting at the effect's start.
// After a fade from black the picture is unchanged; before a fade to black too. Black is
// 16/128/128 on limited-range YUV, 0/128/128 on full-range YUV and gray, 0 on RGB (alpha
// is kept).
#pragma once

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CFadeEffect : public CVideoEffect
{
public:
    CFadeEffect(const std::string& name, bool from_black)
        : CVideoEffect(name), from_black_(from_black)
    {
    }

protected:
    bool TakeParam(const std::string&, const std::string&) override { return false; }
    bool IsIdentityAt(int64_t elapsed_ms) const override;
    void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                 int64_t elapsed_ms) override;

private:
    // Weight of the picture 0..256 at elapsed ms (256: unchanged).
    int32_t PictureWeight(int64_t elapsed_ms) const;

    bool from_black_;
};

} // namespace HostServices
