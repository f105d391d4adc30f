// "lavfi", parameter "graph": a libavfilter filter description applied to every frame, e.g.
// "hflip", "eq=gamma=1.5" or "boxblur=2:1". The graph gets the frame in its own format and
// size and must give one frame of the same format and size back for each one in (libavfilter
// inserts format conversions itself). The description comes from the project, so it passes the
// gate of lavfi_gate.h (an allow list of filters that only compute on pictures, no option that
// names a file) when the parameter is set; a refused graph raises kErrHostUnsupported with the
// reason and leaves the effect empty. An empty or missing graph leaves the picture unchanged.
#pragma once

#include <string>

#include "host/services/processing/video_effect.h"
#include "host/zentro/av_handles.h"

namespace HostServices
{

class CLavfiEffect : public CVideoEffect
{
public:
    CLavfiEffect() : CVideoEffect("lavfi") {}

protected:
    bool TakeParam(const std::string& name, const std::string& value) override;
    std::vector<ParamRule> Rules() const override
    {
        return {{"graph", "a libavfilter description of picture filters"}};
    }
    bool IsIdentityAt(int64_t) const override { return graph_.empty(); }
    void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                 int64_t elapsed_ms) override;

private:
    void Configure(int32_t format, int32_t width, int32_t height);

    std::string graph_;
    Zentro::FilterGraphPtr filter_graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int32_t format_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

} // namespace HostServices
