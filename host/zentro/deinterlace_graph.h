// CDeinterlaceGraph: a libavfilter graph "buffer -> bwdif -> buffersink" for one picture
// format and size. Formats bwdif does not take (packed RGB, NV12) are converted to one it does
// and back by the graph itself, losslessly (planar shuffles).
#pragma once

#include <cstdint>

#include "host/zentro/av_handles.h"

namespace Zentro
{

class CDeinterlaceGraph
{
public:
    // Builds the graph for pictures like `sample` (format, size, aspect); throws on failure.
    void Build(const AVFrame* sample);
    bool Matches(const AVFrame* frame) const;
    bool Built() const { return graph_ != nullptr; }

    // Feeds a reference of `frame` stamped with `pts` (the graph's own clock) and returns the
    // last picture the filter gives back in return, or null when it gives none.
    AVFramePtr Feed(const AVFrame* frame, int64_t pts);

private:
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr;   // owned by graph_
    int format_ = -1;
    int width_ = 0;
    int height_ = 0;
    AVRational aspect_{0, 1};
};

} // namespace Zentro
