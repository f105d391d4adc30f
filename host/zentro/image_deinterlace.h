// CImageDeinterlace: one progressive picture for every picture in, with no delay.
//
// bwdif needs the next picture before it gives out the current one. To answer every call with
// the picture just given (and never show a picture of an earlier clip in its place), each
// picture is fed twice: the picture, then a copy of it as its own successor; the filter then
// gives out the picture deinterlaced against the previous one (motion is measured against the
// past only), and the answer for the copy is dropped. The first picture after the graph is
// (re)built has no predecessor, so its second field is interpolated from its first instead.
// The graph is rebuilt whenever the format, size or aspect changes.
#pragma once

#include <cstdint>
#include <memory>

#include "host/zentro/deinterlace_graph.h"
#include "host/zentro/video_frame.h"
#include "zentro/host.h"

namespace Zentro
{

class CImageDeinterlace final : public IImageDeinterlace
{
public:
    void Release() override { delete this; }
    // The deinterlaced picture, owned by this object until its next call or Release.
    IRawVideoFrame* Deinterlace(IRawVideoFrame* frame) override;
    // Writes the deinterlaced picture into `frame`; a CAVVideoFrame is made writable first,
    // another frame must report IsWritable. Failures are left in the error object.
    void DeinterlaceInPlace(IRawVideoFrame* frame) override;

private:
    AVFramePtr Process(IRawVideoFrame* frame);
    IRawVideoFrame* DeinterlaceFrame(IRawVideoFrame* frame);
    void WriteInto(IRawVideoFrame* frame);

    CDeinterlaceGraph graph_;
    int64_t clock_ = 0;
    std::unique_ptr<CAVVideoFrame> output_;
};

} // namespace Zentro
