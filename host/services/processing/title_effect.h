// "title": the effect a still-image item names with its "titlePath" parameter (the picture whose
// frame rate the pipeline reads); it draws nothing and accepts any parameter.
#pragma once

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CTitleEffect : public CVideoEffect
{
public:
    CTitleEffect() : CVideoEffect("title") {}

protected:
    // Draws nothing, so its "titlePath" and every other parameter are accepted and unused.
    bool TakeParam(const std::string&, const std::string&) override { return true; }
    std::vector<ParamRule> Rules() const override { return {{"titlePath", "a path"}}; }
    bool IsIdentityAt(int64_t) const override { return true; }
    void Process(const Tevlin::CFramePlanes&, Zentro::IRawVideoFrame*, int64_t) override {}
};

} // namespace HostServices
