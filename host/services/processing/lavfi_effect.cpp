/*
 * Runs a textual libavfilter description over video frames and writes the result back into the
 * same pixels. The description is checked and stored when the parameter is set, but the graph is
 * built by the first frame that needs it, because its source must be told the format and size.
 * Each frame is then pushed into the source, pulled from the sink, checked for shape and copied
 * back. The graph stays between frames and is rebuilt when the description or the frame's format
 * or size changes.
 */
#include "host/services/processing/lavfi_effect.h"

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "host/services/av_pointers.h"
#include "host/services/processing/lavfi_gate.h"
#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace HostServices
{
bool CLavfiEffect::TakeParam(const std::string& name, const std::string& value)
{
    if (name != "graph")
        return false;
    // The old description and graph go before the check, so a refusal leaves graph_ empty and
    // IsIdentityAt true. Dropping the graph also makes Process build a new one for a description
    // accepted later.
    graph_.clear();
    filter_graph_.reset();
    std::string why;
    if (!CheckLavfiGraph(value, &why))
    {
        // A long description is cut short, so that the reason stays in the message.
        constexpr size_t kShownBytes = 200;
        const std::string shown =
            value.size() > kShownBytes ? value.substr(0, kShownBytes) + "..." : value;
        Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "lavfi graph \"%s\" refused: %s",
                               shown.c_str(), why.c_str());
    }
    graph_ = value;
    return true;
}

void CLavfiEffect::Configure(int32_t format, int32_t width, int32_t height)
{
    const Zentro::FilterLibrary& lavfi = Zentro::Filters();
    // Frees any earlier graph together with its filters; source_ and sink_ belong to the graph, so
    // their old values are dangling until they are set again below.
    filter_graph_.reset(lavfi.avfilter_graph_alloc());
    if (!filter_graph_)
        throw std::bad_alloc();
    AVFilterGraph* graph = filter_graph_.get();
    // Set before any filter is added, as libavfilter requires; it keeps the filters from using
    // worker threads.
    graph->nb_threads = 1;
    // The time base of 1/1000 makes a pts a count of milliseconds, which lets Process pass
    // elapsed_ms as it is. A 1280x720 yuv420p frame (format 0) gives
    // "video_size=1280x720:pix_fmt=0:time_base=1/1000:pixel_aspect=1/1".
    const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=" + std::to_string(format) +
                             ":time_base=1/1000:pixel_aspect=1/1";
    Zentro::FFCheck(lavfi.avfilter_graph_create_filter(&source_,
                                                       lavfi.avfilter_get_by_name("buffer"), "in",
                                                       args.c_str(), nullptr, graph),
                    "avfilter_graph_create_filter(buffer)");
    Zentro::FFCheck(lavfi.avfilter_graph_create_filter(&sink_,
                                                       lavfi.avfilter_get_by_name("buffersink"),
                                                       "out", nullptr, nullptr, graph),
                    "avfilter_graph_create_filter(buffersink)");
    // Holds the sink to the frame's own format, so libavfilter converts back when a filter works
    // in another one. AV_PIX_FMT_NONE ends the list.
    const AVPixelFormat formats[] = {AVPixelFormat(format), AV_PIX_FMT_NONE};
    Zentro::FFCheck(
        av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "av_opt_set_int_list(pix_fmts)");

    Zentro::FilterInOutPtr outputs(lavfi.avfilter_inout_alloc());
    Zentro::FilterInOutPtr inputs(lavfi.avfilter_inout_alloc());
    if (!outputs || !inputs)
        throw std::bad_alloc();
    // The names are seen from outside the description: the source's output feeds its open input
    // "in", and its open output "out" feeds the sink. They are duplicated because freeing an
    // AVFilterInOut frees its name.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The parser consumes these lists and may replace the pointers, so ownership is given up for
    // the call and whatever remains is taken back, on failure too.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = lavfi.avfilter_graph_parse_ptr(graph, graph_.c_str(), &in, &out, nullptr);
    inputs.reset(in);
    outputs.reset(out);
    if (parsed < 0)
        Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "lavfi graph \"%s\": %s", graph_.c_str(),
                               Zentro::FFErrorText(parsed).c_str());
    // The gate read the description as the parser does; should the two ever differ, what the
    // parser built is refused before it runs.
    for (unsigned i = 0; i < graph->nb_filters; ++i)
    {
        // This has to run before avfilter_graph_config, which may insert "scale" filters for
        // format conversion; they are not on the allow list and would get a valid graph refused.
        const AVFilterContext* filter = graph->filters[i];
        if (filter != source_ && filter != sink_ && !IsAllowedLavfiFilter(filter->filter->name))
            Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                                   "lavfi graph \"%s\" refused: filter \"%s\" is not allowed",
                                   graph_.c_str(), filter->filter->name);
    }
    const int configured = lavfi.avfilter_graph_config(graph, nullptr);
    if (configured < 0)
        Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "lavfi graph \"%s\": %s", graph_.c_str(),
                               Zentro::FFErrorText(configured).c_str());
    format_ = format;
    width_ = width;
    height_ = height;
}

void CLavfiEffect::Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                           int64_t elapsed_ms)
{
    // A rebuild also discards whatever the filters remembered from earlier frames, as a temporal
    // denoiser does.
    if (!filter_graph_ || format_ != planes.AvFormat() || width_ != planes.Width() ||
        height_ != planes.Height())
        Configure(planes.AvFormat(), planes.Width(), planes.Height());

    const AVPixelFormat format = AVPixelFormat(format_);
    FramePtr in = Zentro::NewAVFrame();
    in->format = format_;
    in->width = width_;
    in->height = height_;
    in->pts = elapsed_ms;
    const int plane_count = av_pix_fmt_count_planes(format);
    // The planes are described in place, not copied, so in->data points at the frame's own pixels
    // and serves as the destination of the final copy.
    for (int p = 0; p < plane_count && p < AV_NUM_DATA_POINTERS; ++p)
    {
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        in->data[p] = frame->GetPlaneInfo(uint32_t(p), &row_bytes, &pitch, &rows);
        in->linesize[p] = int(pitch);
    }
    // The frame is not reference counted, so the source takes a copy of its pixels.
    const Zentro::FilterLibrary& lavfi = Zentro::Filters();
    Zentro::FFCheck(
        lavfi.av_buffersrc_add_frame_flags(source_, in.get(), AV_BUFFERSRC_FLAG_KEEP_REF),
        "av_buffersrc_add_frame_flags");
    FramePtr out = Zentro::NewAVFrame();
    const int got = lavfi.av_buffersink_get_frame(sink_, out.get());
    // Nothing has been written to the frame yet, so returning here leaves its picture intact.
    if (got == AVERROR(EAGAIN))
    {
        GetKeltoLogger()->Log(3, "lavfi", "the graph gave no frame for this one; kept as it was", 0,
                              0);
        return;
    }
    Zentro::FFCheck(got, "av_buffersink_get_frame");
    // Tested before the copy, which uses the input's size for both sides: a crop from 1920x1080 to
    // 960x1080 would otherwise be read past its rows.
    if (out->width != width_ || out->height != height_ || out->format != format_)
        Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                               "lavfi graph \"%s\" changes the frame to %dx%d %s", graph_.c_str(),
                               out->width, out->height,
                               av_get_pix_fmt_name(AVPixelFormat(out->format)));
    av_image_copy(in->data, in->linesize, const_cast<const uint8_t**>(out->data), out->linesize,
                  format, width_, height_);
}

} // namespace HostServices
