#include "host/zentro/filter_library.h"

#include <string>

#include <dlfcn.h>

#include "host/zentro/scaler_code_path.h"

extern "C"
{
#include <libavutil/macros.h>
}

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

[[noreturn]] void Refuse(const char* file, const std::string& why)
{
    RaiseHostError(kErrHostFFmpeg, "cannot load %s: %s", file, why.c_str());
}

// Function is deduced from the table's field, so the untyped symbol gets the signature the headers
// declare.
template <typename Function>
void Bind(void* library, const char* file, const char* name, Function* entry)
{
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol)
        Refuse(file, std::string("no entry point ") + name);
    *entry = reinterpret_cast<Function>(symbol);
}

} // namespace

const char* FilterLibraryName()
{
    // AV_STRINGIFY expands the macro before quoting it; with major 8 the adjacent literals join to
    // "libavfilter.so.8".
    return "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
}

FilterLibrary LoadFilterLibrary(const char* file)
{
    // Never closed once taken: graphs built with it may live until the process ends.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        // dlerror may return null, and a std::string must not be built from a null pointer.
        const char* why = dlerror();
        Refuse(file, why ? why : "unknown reason");
    }
    FilterLibrary entries{};
    try
    {
// The same word names the exported symbol and the field, so a field must be spelled exactly like
// its function.
#define ZENTRO_BIND(name) Bind(library, file, #name, &entries.name)
        ZENTRO_BIND(avfilter_version);
        ZENTRO_BIND(avfilter_get_class);
        ZENTRO_BIND(avfilter_get_by_name);
        ZENTRO_BIND(avfilter_graph_alloc);
        ZENTRO_BIND(avfilter_graph_free);
        ZENTRO_BIND(avfilter_graph_create_filter);
        ZENTRO_BIND(avfilter_graph_parse_ptr);
        ZENTRO_BIND(avfilter_graph_parse2);
        ZENTRO_BIND(avfilter_graph_config);
        ZENTRO_BIND(avfilter_link);
        ZENTRO_BIND(avfilter_inout_alloc);
        ZENTRO_BIND(avfilter_inout_free);
        ZENTRO_BIND(av_buffersrc_add_frame_flags);
        ZENTRO_BIND(av_buffersink_get_frame);
        ZENTRO_BIND(av_buffersink_get_time_base);
#undef ZENTRO_BIND
        // Asked through the table, so it can only run after binding. The major is the part above
        // bit 16: 0x080164 gives 8.
        const unsigned major = AV_VERSION_MAJOR(entries.avfilter_version());
        if (major != LIBAVFILTER_VERSION_MAJOR)
            Refuse(file, "major version " + std::to_string(major) + ", built for " +
                             std::to_string(LIBAVFILTER_VERSION_MAJOR));
    }
    catch (...)
    {
        dlclose(library); // refused: nothing of it is in use
        throw;
    }
    return entries;
}

const FilterLibrary& Filters()
{
    // A graph's scale filters make swscale contexts of their own, on whatever thread builds the
    // graph. swscale reads the processor flags once to lay out a filter's coefficients and again
    // to pick the code that reads them, so the flags must be settled before the first graph is
    // built, never changed while another thread makes a context.
    PreferGatherFreeScaling();
    // A failed initialisation throws and is attempted again by the next call.
    static const FilterLibrary entries = LoadFilterLibrary(FilterLibraryName());
    return entries;
}

} // namespace Zentro
