// A still picture watermark (PNG, JPEG, anything libavformat decodes as one picture), loaded
// once when the watermark is added.
#pragma once

#include <string>

#include "host/services/processing/watermark_content.h"

namespace HostServices
{

class CStillContent : public IWatermarkContent
{
public:
    explicit CStillContent(Tevlin::RgbaPicture picture) : picture_(std::move(picture)) {}

    const Tevlin::RgbaPicture* PictureAt(int64_t, int32_t, int32_t, bool* past_end) override
    {
        *past_end = false;
        return &picture_;
    }
    uint64_t Generation() const override { return 1; }
    void* QueryInterface(const char*) override { return nullptr; }
    void SetParam(const char*, const char*) override {}

private:
    Tevlin::RgbaPicture picture_;
};

} // namespace HostServices
