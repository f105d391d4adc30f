// Filter descriptions of any content against the lavfi effect's gate: a description the gate
// accepts, parsed by libavfilter's own graph parser, holds no filter off the allow list (a
// difference between the two readings would trap here).
#include <cstddef>
#include <cstdint>
#include <string>

// FFmpeg's headers declare C functions without an extern "C" of their own, so the linkage has to
// be given here for the calls to link from C++.
extern "C"
{
#include <libavfilter/avfilter.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "host/services/processing/lavfi_gate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    av_log_set_level(AV_LOG_QUIET);
    const std::string graph(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (!HostServices::CheckLavfiGraph(graph, &why))
        return 0;
    AVFilterGraph* filters = avfilter_graph_alloc();
    if (!filters)
        return 0;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The two endpoints stand for the effect's input and output. The frame size, format and time
    // base only have to satisfy the buffer filter, as no frame is pushed through.
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                     "video_size=16x16:pix_fmt=0:time_base=1/1000", nullptr,
                                     filters) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, filters) >= 0)
    {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (outputs && inputs)
        {
            // The names look swapped but are right: this list holds the open output that feeds the
            // description's "in" pad, and the other holds the input that takes its "out".
            // av_strdup is needed because avfilter_inout_free frees the names.
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink;
            // The result is not checked, since the loop below judges whatever filters the graph
            // holds afterwards. The parser may change both list pointers, hence their addresses
            // are passed.
            avfilter_graph_parse_ptr(filters, graph.c_str(), &inputs, &outputs, nullptr);
        }
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        for (unsigned i = 0; i < filters->nb_filters; ++i)
        {
            const AVFilterContext* f = filters->filters[i];
            // Endpoints are told apart by pointer, not by name, so a "buffer" written in the
            // description itself is still checked.
            if (f != source && f != sink && !HostServices::IsAllowedLavfiFilter(f->filter->name))
                __builtin_trap();
        }
    }
    avfilter_graph_free(&filters);
    return 0;
}
