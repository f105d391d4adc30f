// "brightness" and "contrast", parameter "value":
//   brightness: -1.0 .. 1.0, a fraction of the full 0-255 scale added to luma (to R, G and B
//               on RGB frames); 0 leaves the picture unchanged.
//   contrast:   a factor >= 0 applied around mid-grey 128 (luma on YUV, R, G and B on RGB);
//               1 leaves the picture unchanged, 0 gives flat grey.
// Results are clamped to 0-255; chroma and alpha are kept.
#pragma once

#include <array>

#include "host/services/processing/video_effect.h"

namespace HostServices
{

class CToneEffect : public CVideoEffect
{
public:
    enum class Kind
    {
        Brightness,
        Contrast,
    };
    explicit CToneEffect(Kind kind);

protected:
    bool TakeParam(const std::string& name, const std::string& value) override;
    std::vector<ParamRule> Rules() const override;
    bool IsIdentityAt(int64_t) const override { return identity_; }
    void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                 int64_t elapsed_ms) override;

private:
    void BuildTable(double value);

    Kind kind_;
    std::array<uint8_t, 256> table_{};
    bool identity_ = true;
};

} // namespace HostServices
