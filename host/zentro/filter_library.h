// libavfilter, loaded when the process first builds a filter graph instead of with the process.
// The library and what it pulls in (speech synthesis voices, audio plug-in hosts, GPU
// renderers) take about 12 MB of every process that maps them; a render, an edit or an
// inspection of a project without deinterlacing or filter effects never needs them.
//
// The library loaded is the one of the headers' major version, by its soname, from the
// system's library path (as the dynamic linker would find it at start); it stays loaded.
#pragma once

#include <cstdint>

extern "C"
{
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace Zentro
{

// The entry points of libavfilter the host and its benchmarks use, under their own names.
struct FilterLibrary
{
    decltype(&::avfilter_version) avfilter_version;
    decltype(&::avfilter_get_class) avfilter_get_class;
    decltype(&::avfilter_get_by_name) avfilter_get_by_name;
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc;
    decltype(&::avfilter_graph_free) avfilter_graph_free;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter;
    decltype(&::avfilter_graph_parse_ptr) avfilter_graph_parse_ptr;
    decltype(&::avfilter_graph_parse2) avfilter_graph_parse2;
    decltype(&::avfilter_graph_config) avfilter_graph_config;
    decltype(&::avfilter_link) avfilter_link;
    decltype(&::avfilter_inout_alloc) avfilter_inout_alloc;
    decltype(&::avfilter_inout_free) avfilter_inout_free;
    decltype(&::av_buffersrc_add_frame_flags) av_buffersrc_add_frame_flags;
    decltype(&::av_buffersink_get_frame) av_buffersink_get_frame;
    decltype(&::av_buffersink_get_time_base) av_buffersink_get_time_base;
};

// The soname of the libavfilter the host was built against ("libavfilter.so.8").
const char* FilterLibraryName();

// libavfilter, loaded by the first call (thread-safe). Throws CHostError kErrHostFFmpeg
// ("cannot load libavfilter.so.8: <reason>") when it cannot be loaded or lacks an entry point,
// or is of another major version than the headers; a later call tries again.
const FilterLibrary& Filters();

// Loads `file` (a soname or a path) as libavfilter, with the checks of Filters(); for Filters()
// and for tests of the failures.
FilterLibrary LoadFilterLibrary(const char* file);

} // namespace Zentro
