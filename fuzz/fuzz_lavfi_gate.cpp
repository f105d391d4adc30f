// Filter descriptions against the lavfi effect's gate, in two forms chosen by the first byte:
// - any bytes as a description: one the gate accepts, parsed by libavfilter's own graph parser,
//   holds no filter off the allow list (a difference between the two readings would trap);
// - an expression generated from the bytes (numbers, variables, operators, parentheses and
//   calls of FFmpeg's expression functions, the unbounded ones among them) in an option of a
//   filter that evaluates it per frame or per pixel: the gate refuses every expression calling
//   an unbounded function (or it traps), and what it accepts runs on a picture in bounded time
//   (an endless one would end in the fuzzer's timeout).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C"
{
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "host/services/processing/lavfi_gate.h"

namespace
{

struct Function
{
    const char* name;
    int arguments;
    bool bounded;
};

const Function kFunctions[] = {
    {"sin", 1, true},    {"exp", 1, true},     {"abs", 1, true},     {"floor", 1, true},
    {"sqrt", 1, true},   {"not", 1, true},     {"max", 2, true},     {"min", 2, true},
    {"mod", 2, true},    {"pow", 2, true},     {"gt", 2, true},      {"eq", 2, true},
    {"hypot", 2, true},  {"gcd", 2, true},     {"atan2", 2, true},   {"random", 1, true},
    {"if", 3, true},     {"ifnot", 3, true},   {"between", 3, true}, {"clip", 3, true},
    {"lerp", 3, true},   {"gauss", 1, true},   {"isnan", 1, true},   {"squish", 1, true},
    {"while", 2, false}, {"taylor", 2, false}, {"taylor", 3, false}, {"root", 2, false},
    {"ld", 1, false},    {"st", 2, false},     {"print", 1, false},  {"nosuch", 1, false},
};
const char* const kVariables[] = {"t", "n", "0", "1", "2.5", "-1", "1e3", "PI"};
const char* const kOperators[] = {"+", "-", "*", "/", "^", "<", ">"};
// Filters evaluating an expression option, with where it goes.
const char* const kHolders[] = {"eq=gamma='%'", "hue=h='%'",   "hflip=enable='%'",
                                "lutyuv=y='%'", "geq=lum='%'", "negate=enable='gte(%,0)'"};

class Generator
{
public:
    Generator(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    bool UsedUnbounded() const { return unbounded_; }

    std::string Expression(int depth)
    {
        if (depth > 24 || at_ >= size_)
            return kVariables[Next() % (sizeof kVariables / sizeof *kVariables)];
        switch (Next() % 4)
        {
        case 0:
            return kVariables[Next() % (sizeof kVariables / sizeof *kVariables)];
        case 1:
            return Expression(depth + 1) +
                   kOperators[Next() % (sizeof kOperators / sizeof *kOperators)] +
                   Expression(depth + 1);
        case 2:
            return "(" + Expression(depth + 1) + ")";
        default:
        {
            const Function& f = kFunctions[Next() % (sizeof kFunctions / sizeof *kFunctions)];
            unbounded_ = unbounded_ || !f.bounded;
            std::string call = std::string(f.name) + (Next() % 8 == 0 ? " (" : "(");
            for (int i = 0; i < f.arguments; ++i)
                call += (i ? "," : "") + Expression(depth + 1);
            return call + ")";
        }
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool unbounded_ = false;
};

// Parses graph between a 16x16 source and a sink; with run, also configures it and pushes a
// picture through. Traps on a filter off the allow list.
void ParseAndRun(const std::string& graph, bool run)
{
    AVFilterGraph* filters = avfilter_graph_alloc();
    if (!filters)
        return;
    filters->nb_threads = 1;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in",
                                     "video_size=16x16:pix_fmt=0:time_base=1/1000", nullptr,
                                     filters) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, filters) >= 0)
    {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        int parsed = -1;
        if (outputs && inputs)
        {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink;
            parsed = avfilter_graph_parse_ptr(filters, graph.c_str(), &inputs, &outputs, nullptr);
        }
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        for (unsigned i = 0; i < filters->nb_filters; ++i)
        {
            const AVFilterContext* f = filters->filters[i];
            if (f != source && f != sink && !HostServices::IsAllowedLavfiFilter(f->filter->name))
                __builtin_trap();
        }
        if (run && parsed >= 0 && avfilter_graph_config(filters, nullptr) >= 0)
        {
            AVFrame* in = av_frame_alloc();
            AVFrame* out = av_frame_alloc();
            if (in && out)
            {
                in->format = 0; // yuv420p
                in->width = 16;
                in->height = 16;
                in->pts = 40;
                if (av_frame_get_buffer(in, 0) >= 0)
                {
                    for (int p = 0; p < 3; ++p)
                        std::memset(in->data[p], 0x80, size_t(in->linesize[p]) * (p ? 8 : 16));
                    if (av_buffersrc_add_frame(source, in) >= 0)
                        av_buffersink_get_frame(sink, out);
                }
            }
            av_frame_free(&in);
            av_frame_free(&out);
        }
    }
    avfilter_graph_free(&filters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    av_log_set_level(AV_LOG_QUIET);
    if (size == 0)
        return 0;
    std::string why;
    if (data[0] % 2 == 0)
    {
        const std::string graph(reinterpret_cast<const char*>(data + 1), size - 1);
        if (HostServices::CheckLavfiGraph(graph, &why))
            ParseAndRun(graph, false);
        return 0;
    }
    Generator generator(data + 1, size - 1);
    std::string graph = kHolders[generator.Next() % (sizeof kHolders / sizeof *kHolders)];
    const std::string expression = generator.Expression(0);
    graph.replace(graph.find('%'), 1, expression);
    if (!HostServices::CheckLavfiGraph(graph, &why))
        return 0;
    if (generator.UsedUnbounded())
        __builtin_trap(); // an unbounded function got through the gate
    ParseAndRun(graph, true);
    return 0;
}
