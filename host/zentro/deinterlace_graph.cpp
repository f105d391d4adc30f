/*
 * Deinterlaces pictures with bwdif in a graph that fits a single format, size and aspect. Build
 * makes the graph and records those values, Matches compares a frame with them, and Feed pushes a
 * picture in and drains what comes out. Feed uses the stored end points unchecked, so a successful
 * Build has to come first. The filter holds pictures between calls, so the order of feeding
 * matters.
 */
#include "host/zentro/deinterlace_graph.h"

#include <cstdio>

#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/opt.h>
}

namespace Zentro
{

void CDeinterlaceGraph::Build(const AVFrame* sample)
{
    // Dropped first, so that a throw further down leaves Built and Matches false; the two filter
    // pointers die with the graph.
    graph_.reset();
    source_ = nullptr;
    sink_ = nullptr;
    const FilterLibrary& lavfi = Filters();
    FilterGraphPtr graph(lavfi.avfilter_graph_alloc());
    if (!graph)
        throw CHostError(kErrNoMemory, "No enough memory");
    // The auto-inserted format converters must not blur: these options make the shuffles exact.
    graph->scale_sws_opts = av_strdup("flags=bicubic+accurate_rnd+full_chroma_int");
    graph->nb_threads = 1;

    // An unset aspect such as 0/1 is passed on as 1/1, while aspect_ keeps the sample's own value
    // for Matches to compare.
    const AVRational aspect =
        sample->sample_aspect_ratio.num > 0 ? sample->sample_aspect_ratio : AVRational{1, 1};
    char args[256];
    std::snprintf(args, sizeof(args),
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000:pixel_aspect=%d/%d", sample->width,
                  sample->height, sample->format, aspect.num, aspect.den);
    AVFilterContext* source = nullptr;
    AVFilterContext* deint = nullptr;
    AVFilterContext* sink = nullptr;
    FFCheck(lavfi.avfilter_graph_create_filter(&source, lavfi.avfilter_get_by_name("buffer"), "in",
                                               args, nullptr, graph.get()),
            "avfilter_graph_create_filter(buffer)");
    // send_frame: one picture per picture; deint=all: the clip asked for it, whatever the
    // frame's own interlace mark says; parity from the frame (top first when unmarked).
    FFCheck(lavfi.avfilter_graph_create_filter(&deint, lavfi.avfilter_get_by_name("bwdif"), "bwdif",
                                               "mode=send_frame:parity=auto:deint=all", nullptr,
                                               graph.get()),
            "avfilter_graph_create_filter(bwdif)");
    FFCheck(lavfi.avfilter_graph_create_filter(&sink, lavfi.avfilter_get_by_name("buffersink"),
                                               "out", nullptr, nullptr, graph.get()),
            "avfilter_graph_create_filter(buffersink)");
    // Without this limit the sink could receive the format bwdif worked in; it has to be set
    // before the graph is configured.
    const int formats[] = {sample->format, AV_PIX_FMT_NONE};
    FFCheck(av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
            "av_opt_set_int_list(pix_fmts)");
    FFCheck(lavfi.avfilter_link(source, 0, deint, 0), "avfilter_link");
    FFCheck(lavfi.avfilter_link(deint, 0, sink, 0), "avfilter_link");
    FFCheck(lavfi.avfilter_graph_config(graph.get(), nullptr), "avfilter_graph_config");

    graph_ = std::move(graph);
    source_ = source;
    sink_ = sink;
    format_ = sample->format;
    width_ = sample->width;
    height_ = sample->height;
    aspect_ = sample->sample_aspect_ratio;
}

// Aspects compare as ratios, so 4/3 and 8/6 match.
bool CDeinterlaceGraph::Matches(const AVFrame* frame) const
{
    return graph_ && frame->format == format_ && frame->width == width_ &&
           frame->height == height_ && av_cmp_q(frame->sample_aspect_ratio, aspect_) == 0;
}

AVFramePtr CDeinterlaceGraph::Feed(const AVFrame* frame, int64_t pts)
{
    const FilterLibrary& lavfi = Filters();
    // Stamping a new reference leaves the caller's pts unchanged.
    AVFramePtr input = RefAVFrame(frame);
    input->pts = pts;
    FFCheck(lavfi.av_buffersrc_add_frame_flags(source_, input.get(), AV_BUFFERSRC_FLAG_KEEP_REF),
            "av_buffersrc_add_frame_flags");
    AVFramePtr last;
    // bwdif waits for the following picture, so the first Feed after a Build returns null and the
    // second returns the first picture deinterlaced.
    for (;;)
    {
        AVFramePtr out = NewAVFrame();
        const int ret = lavfi.av_buffersink_get_frame(sink_, out.get());
        // Needing more input is the normal end of draining, so it is tested before FFCheck.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        FFCheck(ret, "av_buffersink_get_frame");
        last = std::move(out);
    }
    return last;
}

} // namespace Zentro
