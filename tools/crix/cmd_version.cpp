// crix --version: the versions of crix, of the plug-in it loads and of the FFmpeg libraries, and
// the cores the process may use, by which the host sizes its threads.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/services/stream_decoder.h"
#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"
#include "host/zentro/usable_cores.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/plugin_library.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Crix
{

namespace
{

std::string Dotted(unsigned version)
{
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

// The version in the name of the file a library path leads to ("libcliprow.so.0.1.0" ->
// "0.1.0"); empty when the file name carries none.
std::string LibraryFileVersion(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return std::string();
    const std::string file = resolved;
    const size_t so = file.rfind(".so.");
    return so == std::string::npos ? std::string() : file.substr(so + 4);
}

} // namespace

int RunVersion(const Arguments&)
{
    std::printf("crix %s\n", CLIPROW_VERSION);
    try
    {
        PluginLibrary plugin;
        const std::string version = LibraryFileVersion(plugin.Path());
        std::printf("plug-in %s (%s)\n", version.empty() ? "of unknown version" : version.c_str(),
                    plugin.Path().c_str());
    }
    catch (const CommandError& error)
    {
        std::printf("plug-in not found: %s\n", error.what());
    }
    // libavfilter is loaded when a project first needs it; here it is loaded to be asked.
    std::string filters;
    try
    {
        filters = Dotted(Zentro::Filters().avfilter_version());
    }
    catch (const Zentro::CHostError& error)
    {
        filters = std::string("not loadable (") + error.what() + ")";
    }
    std::printf("FFmpeg %s: libavformat %s, libavcodec %s, libavfilter %s, libavutil %s, "
                "libswscale %s, libswresample %s\n",
                av_version_info(), Dotted(avformat_version()).c_str(),
                Dotted(avcodec_version()).c_str(), filters.c_str(),
                Dotted(avutil_version()).c_str(), Dotted(swscale_version()).c_str(),
                Dotted(swresample_version()).c_str());
    const int cores = Zentro::UsableCores();
    std::printf("usable cores: %d (decoding threads per clip by default: %d)\n", cores,
                HostServices::DecodeThreadCount(0));
    return kExitOk;
}

} // namespace Crix
