// Probing a file's content to choose its importer.
#include "host/services/importer_probe.h"

#include <cctype>
#include <cstring>

extern "C"
{
#include <libavformat/avformat.h>
}

#include "host/services/movie_catalog.h"
#include "host/zentro/host_error.h"
#include "host/zentro/media_name.h"
#include "host/zentro/regular_file.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// Also the limit of what LooksLikeCrixProject sees from ChooseImporterForFile: a root element that
// starts beyond these bytes is not found.
constexpr size_t kProbeBytes = 4096;

// compare throws when at is beyond the end of text, so callers must keep it at or below
// text.size(). At exactly the end the answer is false for a prefix that is not empty.
bool StartsWith(const std::string& text, size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// libavformat's demuxers of single pictures are named after their format with "_pipe".
bool IsPictureDemuxer(const AVInputFormat* format)
{
    if (!format || !format->name)
        return false;
    const std::string name = format->name;
    const std::string suffix = "_pipe";
    // The name must be longer than the suffix. For "png_pipe", 8 characters, the comparison starts
    // at 3 and matches.
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The picture demuxer the content alone points to: no file name, so that the extension has no
// say; null when it is no picture format.
const AVInputFormat* ProbeContent(std::string head)
{
    // Probing may read past buf_size, so zeroed padding is appended, while buf_size goes on
    // counting the real bytes only. head is a copy, so the caller's text does not grow.
    const size_t size = head.size();
    head.resize(size + AVPROBE_PADDING_SIZE, '\0');
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = reinterpret_cast<unsigned char*>(&head[0]);
    probe.buf_size = static_cast<int>(size);
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    return IsPictureDemuxer(format) ? format : nullptr;
}

} // namespace

const AVInputFormat* PictureDemuxer(const std::string& path)
{
    // An empty file gives null, the same answer as content of no picture format.
    const std::string head = Zentro::ReadFileHead(path, kProbeBytes);
    return head.empty() ? nullptr : ProbeContent(head);
}

// Counts packets without decoding them, so a file with one damaged picture still counts as holding
// one.
bool HoldsOnePicture(const std::string& path, const AVInputFormat* demuxer)
{
    InputPtr input;
    try
    {
        input = OpenInput(path, Zentro::MediaInputRules(), demuxer);
    }
    catch (const Zentro::CHostError&)
    {
        // Failing to open is an answer here, not an error: ChooseImporterForFile then falls back
        // to FFmpegImporter. Exceptions other than CHostError pass through.
        return false;
    }
    if (input->nb_streams != 1 || input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    // A second packet is a second picture (a stream of JPEGs, an animation).
    int pictures = 0;
    PacketPtr packet = NewPacket();
    // Two packets settle the question, so a long stream is not read to its end. Packets without
    // data do not count as pictures.
    while (pictures < 2 && av_read_frame(input.get(), packet.get()) >= 0)
    {
        pictures += packet->size > 0 ? 1 : 0;
        av_packet_unref(packet.get());
    }
    return pictures == 1;
}

// Each round skips white space and then one piece of the prolog, until something else begins. For
// example, "<?xml?> <!-- a --><crix>" takes two rounds of skipping, and the third stops at the
// root element. A piece that is not closed within head gives false.
bool LooksLikeCrixProject(const std::string& head)
{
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
            // Comments have to be tested before the general "<!" case, which ends at the first
            // '>': "<!-- a > b -->" would be left in the middle.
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
    // The 5 is the length of "<crix". The character after it must end the name, so "<crix>" and
    // "<crix/>" pass, while "<crixes>" and a head cut off right there do not.
    const size_t after = i + 5;
    return after < head.size() && (std::isspace(static_cast<unsigned char>(head[after])) ||
                                   head[after] == '>' || head[after] == '/');
}

std::string ChooseImporterForFile(const std::string& path)
{
    const Zentro::MediaName name = Zentro::ClassifyMediaName(path);
    if (name.kind != Zentro::MediaNameKind::kLocalFile)
        return "FFmpegImporter";
    std::string head = Zentro::ReadFileHead(name.path, kProbeBytes);
    if (head.empty())
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s is empty", path.c_str());
    if (LooksLikeCrixProject(head))
        return "CliprowImporter";
    // A picture format alone is not enough: an animation or a run of JPEGs has a second packet and
    // goes on to FFmpegImporter.
    if (const AVInputFormat* pictures = ProbeContent(head))
        if (HoldsOnePicture(name.path, pictures))
            return "ImageImporter";
    return "FFmpegImporter";
}

} // namespace HostServices
