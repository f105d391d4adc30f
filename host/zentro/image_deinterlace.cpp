/*
 * Deinterlaces pictures one by one, either into a frame of its own or back into the caller's. Both
 * public calls go through Process, which feeds the filter graph and falls back to interpolating a
 * field when the graph has no usable answer. graph_ and clock_ carry over from call to call, so
 * pictures must come in display order and calls must not overlap.
 */
#include "host/zentro/image_deinterlace.h"

#include <algorithm>

#include "host/zentro/field_interpolation.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace Zentro
{

AVFramePtr CImageDeinterlace::Process(IRawVideoFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    AVFramePtr input = CAVVideoFrame::ReferencePixels(frame);
    AVFramePtr result;
    if (!graph_.Matches(input.get()))
    {
        graph_.Build(input.get());
        clock_ = 0;
    }
    // Read before clock_ moves on. The second picture after a build finds clock_ at 2, is fed as 2
    // and 3, needs an answer with pts 2, and leaves clock_ at 4.
    const bool first = clock_ == 0;
    graph_.Feed(input.get(), clock_);
    AVFramePtr answer = graph_.Feed(input.get(), clock_ + 1);
    // A missing answer, or one with another pts, also leads to interpolation, so another picture's
    // content is not returned as this one.
    const int64_t wanted = clock_;
    clock_ += 2;
    if (!first && answer && answer->pts == wanted)
    {
        result = std::move(answer);
    }
    else
    {
        // Without a predecessor the filter would keep the combed weave; interpolate instead.
        result =
            CAVVideoFrame::AllocateAV(AVPixelFormat(input->format), input->width, input->height);
        // A picture not marked interlaced counts as top field first, whatever its top_field_first
        // says.
        const bool tff = input->interlaced_frame ? input->top_field_first != 0 : true;
        InterpolateField(input.get(), result.get(), tff);
    }
    // Puts the input's pts over the clock_ value a graph answer carries. It also copies the field
    // marks, which is why they are cleared after it.
    FFCheck(av_frame_copy_props(result.get(), input.get()), "av_frame_copy_props");
    result->interlaced_frame = 0;
    result->top_field_first = 0;
    return result;
}

IRawVideoFrame* CImageDeinterlace::Deinterlace(IRawVideoFrame* frame)
{
    return HostGuarded<IRawVideoFrame*>(nullptr, [&] { return DeinterlaceFrame(frame); });
}

void CImageDeinterlace::DeinterlaceInPlace(IRawVideoFrame* frame)
{
    HostGuardedVoid([&] { WriteInto(frame); });
}

IRawVideoFrame* CImageDeinterlace::DeinterlaceFrame(IRawVideoFrame* frame)
{
    // Process finishes before output_ is touched, so a failure there leaves the previous picture
    // in place.
    AVFramePtr result = Process(frame);
    if (!output_)
        output_.reset(new CAVVideoFrame(std::move(result)));
    else
        output_->Reset(std::move(result));
    output_->CopyTimingFrom(frame);
    return output_.get();
}

void CImageDeinterlace::WriteInto(IRawVideoFrame* frame)
{
    AVFramePtr result = Process(frame);
    if (CAVVideoFrame* own = CAVVideoFrame::Own(frame))
    {
        own->MakeWritable();
        FFCheck(av_frame_copy(own->av(), result.get()), "av_frame_copy");
        // av_frame_copy moves pixels only, so the frame's old field marks would otherwise remain.
        own->av()->interlaced_frame = 0;
        own->av()->top_field_first = 0;
        return;
    }
    if (!frame->IsWritable())
        throw CHostError(kErrBadValue, "DeinterlaceInPlace needs a writable frame");
    const auto format = AVPixelFormat(result->format);
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p)
    {
        // Zeroed for each plane: a value GetPlaneInfo leaves unset then makes the copy empty.
        uint32_t row_bytes = 0;
        uint32_t pitch = 0;
        uint32_t rows = 0;
        uint8_t* data = frame->GetPlaneInfo(uint32_t(p), &row_bytes, &pitch, &rows);
        if (!data)
            throw CHostError(kErrBadValue, "video frame holds no picture");
        // Never write past what the frame's own plane table describes.
        const int bytes = av_image_get_linesize(format, result->width, p);
        // With 1920 bytes in the result, row_bytes 1900 and pitch 2048, 1900 bytes per row are
        // copied.
        const int copy_bytes = std::min<int64_t>(bytes, std::min(row_bytes, pitch));
        const int copy_rows = std::min<int64_t>(rows, CAVVideoFrame::PlaneRows(result.get(), p));
        av_image_copy_plane(data, int(pitch), result->data[p], result->linesize[p], copy_bytes,
                            copy_rows);
    }
}

} // namespace Zentro
