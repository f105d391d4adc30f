// "grayscale": removes the colour (chroma to 128 on YUV; R = G = B = BT.601 luma on RGB,
// alpha kept; gray frames stay as they are). No parameters.
#pragma once

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CGrayscaleEffect : public CVideoEffect
{
public:
    CGrayscaleEffect() : CVideoEffect("grayscale") {}

protected:
    bool TakeParam(const std::string&, const std::string&) override { return false; }
    bool IsIdentityAt(int64_t) const override { return false; }
    void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                 int64_t elapsed_ms) override;
};

} // namespace HostServices
