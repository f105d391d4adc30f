// "lavfi", parameter "graph": a libavfilter filter description applied to every frame, e.g.
// "hflip", "eq=gamma=1.5" or "boxblur=2:1". The graph gets the frame in its own format and
// size and must give one frame of the same format and size back for each one in (libavfilter
// inserts format conversions itself). Only the description is taken from the project: graphs
// naming filters that read or write files, talk to the network or load code (movie, amovie,
// subtitles, sendcmd, zmq, frei0r, ...) and any "filename=" or "file=" option are refused when
// the parameter is set. An empty or missing graph leaves the picture unchanged.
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

    // Whether a description may be run; *why receives the reason when not.
    static bool IsSafeGraph(const std::string& graph, std::string* why);

protected:
    bool TakeParam(const std::string& name, const std::string& value) override;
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
