// Probing a file's content to choose its importer.
#include "host/services/importer_probe.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Picks an importer name from the first bytes of a file. ChooseImporterForFile reads one block,
// tries the project test on it, then libavformat's probe; whatever neither claims falls to
// FFmpegImporter. LooksLikeCrixProject works on text alone, skipping what may precede the root
// element.
extern "C"
{
#include <libavformat/avformat.h>
}

#include "host/zentro/host_error.h"
#include "host/zentro/regular_file.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

constexpr size_t kProbeBytes = 4096;

struct FileClose
{
    void operator()(FILE* f) const { std::fclose(f); }
};

bool StartsWith(const std::string& text, size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

} // namespace

bool LooksLikeCrixProject(const std::string& head)
{
    // i never passes head.size(), since each skip ends just behind text that was found. StartsWith
    // needs this, because compare throws for a start beyond the end.
    size_t i = StartsWith(head, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;)
    {
        while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i])))
            ++i;
        if (StartsWith(head, i, "<?"))
        {
            const size_t end = head.find("?>", i);
            if (end == std::string::npos)
                return false;
            i = end + 2;
        }
        else if (StartsWith(head, i, "<!--"))
        {
            // Tested ahead of the plain "<!" case because a comment may contain '>' and ends only
            // at "-->".
            const size_t end = head.find("-->", i);
            if (end == std::string::npos)
                return false;
            i = end + 3;
        }
        else if (StartsWith(head, i, "<!"))
        {
            const size_t end = head.find('>', i);
            if (end == std::string::npos)
                return false;
            i = end + 1;
        }
        else
        {
            break;
        }
    }
    if (!StartsWith(head, i, "<crix"))
        return false;
    // The element name must end here: a root named "crixes" does not match, nor does text that
    // stops right after the name.
    const size_t after = i + 5;
    return after < head.size() && (std::isspace(static_cast<unsigned char>(head[after])) ||
                                   head[after] == '>' || head[after] == '/');
}

std::string ChooseImporterForFile(const std::string& path)
{
    // Checked before fopen, because opening a FIFO can block until something writes to it.
    if (Zentro::IsLocalPath(path))
        Zentro::RequireRegularFile(path);
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        if (path.find("://") != std::string::npos)
            return "FFmpegImporter";
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not read %s", path.c_str());
    }
    // The probe needs zeroed padding behind the data it is given, so the buffer is larger than
    // what is read.
    std::vector<unsigned char> buffer(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    const size_t got = std::fread(buffer.data(), 1, kProbeBytes, file.get());
    if (got == 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s is empty", path.c_str());
    if (LooksLikeCrixProject(std::string(reinterpret_cast<const char*>(buffer.data()), got)))
        return "CliprowImporter";
    AVProbeData probe{};
    probe.filename = path.c_str();
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(got);
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    // format is null when nothing matches; that case goes to FFmpegImporter as well.
    if (format &&
        (std::strcmp(format->name, "png_pipe") == 0 ||
         std::strcmp(format->name, "jpeg_pipe") == 0 || std::strcmp(format->name, "bmp_pipe") == 0))
        return "ImageImporter";
    return "FFmpegImporter";
}

} // namespace HostServices
