// "title": carries the "titlePath" parameter of a still-image item (the picture whose frame
// rate the pipeline reads) and draws nothing. Other parameters are kept as well.
#pragma once

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CTitleEffect : public CVideoEffect
{
public:
    CTitleEffect() : CVideoEffect("title") {}

    const std::string& TitlePath() const { return title_path_; }

protected:
    bool TakeParam(const std::string& name, const std::string& value) override
    {
        if (name == "titlePath")
            title_path_ = value;
        return true;
    }
    bool IsIdentityAt(int64_t) const override { return true; }
    void Process(const Tevlin::CFramePlanes&, Zentro::IRawVideoFrame*, int64_t) override {}

private:
    std::string title_path_;
};

} // namespace HostServices
