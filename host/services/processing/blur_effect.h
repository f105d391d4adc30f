// "blur", parameter "radius": a box blur of that many pixels (an integer 0-100; 0, the
// default, leaves the picture unchanged) on every colour component; subsampled chroma uses
// the radius scaled down (at least 1). Edges repeat the border pixel; alpha is kept.
#pragma once

#include <vector>

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CBlurEffect : public CVideoEffect
{
public:
    CBlurEffect() : CVideoEffect("blur") {}

protected:
    bool TakeParam(const std::string& name, const std::string& value) override;
    std::vector<ParamRule> Rules() const override
    {
        return {{"radius", "an integer from 0 to 100"}};
    }
    bool IsIdentityAt(int64_t) const override { return radius_ == 0; }
    void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                 int64_t elapsed_ms) override;

private:
    void BlurComponent(const Tevlin::CFramePlanes::Component& comp, int32_t radius);

    int32_t radius_ = 0;
    std::vector<uint8_t> line_;
};

} // namespace HostServices
