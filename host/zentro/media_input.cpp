#include "host/zentro/media_input.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

extern "C"
{
#include <libavutil/mem.h>
}

#include "host/zentro/host_error.h"
#include "host/zentro/media_name.h"
#include "host/zentro/regular_file.h"
#include "zentro/error_codes.h"

namespace Zentro
{

namespace
{

// Demuxers whose content names what they read: playlists and manifests (segments, other
// playlists, keys), concatenation lists, session descriptions (network streams), compositions
// of asset files, scripts run by a frame server, and subtitle indexes that read a file named
// like themselves.
constexpr const char* kReferringDemuxers[] = {"hls", "dash",     "concat",      "sdp",   "rtsp",
                                              "imf", "avisynth", "vapoursynth", "vobsub"};

// Demuxers that draw any text as a picture (a terminal screen, text-mode art) and the picture
// sequence demuxers, which read files by a pattern of their name.
constexpr const char* kNonMediaDemuxers[] = {"tty", "bintext", "xbin",      "adf",
                                             "idf", "image2",  "image2pipe"};

constexpr int kReadBufferBytes = 32768;
// FFmpeg's largest probe, and how much of it must follow an ID3 tag for FFmpeg to look past it.
constexpr int64_t kProbeBytes = 1 << 20;
constexpr int64_t kProbeMargin = 16;
// An ID3 tag in front of the audio is looked past when it is longer than FFmpeg's probe, up to
// this size (cover pictures).
constexpr int64_t kLongestLeadingTag = 16 << 20;
// A name that matches no protocol: a container of a local file may open nothing by name.
constexpr const char* kNoProtocol = "none";
// Marks a context whose reading context OpenMediaInput made (AVFormatContext::opaque).
const char kOwnReadingContext = 0;

template <size_t N> bool AnyAliasIn(const char* demuxer_name, const char* const (&names)[N])
{
    if (!demuxer_name)
        return false;
    const char* alias = demuxer_name;
    for (;;)
    {
        const char* end = std::strchr(alias, ',');
        const std::string one = end ? std::string(alias, end) : std::string(alias);
        for (const char* name : names)
            if (one == name)
                return true;
        if (!end)
            return false;
        alias = end + 1;
    }
}

// The reading context over a local file's descriptor.
int ReadFile(void* opaque, uint8_t* buffer, int size)
{
    const int fd = static_cast<CRegularFile*>(opaque)->Descriptor();
    for (;;)
    {
        const ssize_t n = read(fd, buffer, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    CRegularFile* file = static_cast<CRegularFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->Size() >= 0 ? file->Size() : AVERROR(errno);
    const off_t at = lseek(file->Descriptor(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

int RefuseOpen(AVFormatContext* format, AVIOContext**, const char* url, int, AVDictionary**)
{
    av_log(format, AV_LOG_ERROR, "%s is not opened: a local media file reads no other file\n",
           url ? url : "(null)");
    return AVERROR(EPERM);
}

void FreeReadingContext(AVIOContext* io)
{
    if (!io)
        return;
    if (io->read_packet == ReadFile)
    {
        delete static_cast<CRegularFile*>(io->opaque);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    else
    {
        avio_closep(&io);
    }
}

struct ReadingContextFree
{
    void operator()(AVIOContext* io) const { FreeReadingContext(io); }
};
using ReadingContextPtr = std::unique_ptr<AVIOContext, ReadingContextFree>;

ReadingContextPtr OpenLocal(const std::string& path)
{
    auto file = std::make_unique<CRegularFile>(path);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferBytes));
    if (!buffer)
        RaiseHostError(kErrNoMemory, "No enough memory");
    AVIOContext* io =
        avio_alloc_context(buffer, kReadBufferBytes, 0, file.get(), ReadFile, nullptr, SeekFile);
    if (!io)
    {
        av_free(buffer);
        RaiseHostError(kErrNoMemory, "No enough memory");
    }
    file.release(); // the context's now
    return ReadingContextPtr(io);
}

void SetNetworkOptions(AVDictionary** options, const MediaName& name, const MediaInputRules& rules)
{
    // Microseconds; the tcp protocol (and what runs over it) takes it for connecting and for
    // each read, udp for each read.
    const std::string timeout =
        std::to_string(static_cast<int64_t>(rules.network_timeout_ms) * 1000);
    av_dict_set(options, "protocol_whitelist", NetworkProtocols(name.scheme), 0);
    av_dict_set(options, "timeout", timeout.c_str(), 0);
    av_dict_set(options, "rw_timeout", timeout.c_str(), 0);
}

ReadingContextPtr OpenNetwork(const std::string& target, const MediaName& name,
                              const MediaInputRules& rules)
{
    if (!rules.allow_network)
        RaiseHostError(kErrHostOpenFailed,
                       "%s is a network source, and network sources are off (the host "
                       "setting allowNetwork=1, crix --allow-network, turns them on)",
                       target.c_str());
    AVDictionary* options = nullptr;
    SetNetworkOptions(&options, name, rules);
    AVIOContext* io = nullptr;
    const int opened = avio_open2(&io, name.path.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        RaiseHostError(kErrHostOpenFailed, "can not open %s: %s", target.c_str(),
                       FFErrorText(opened).c_str());
    return ReadingContextPtr(io);
}

// The length of an ID3v2 tag at the start of the stream, 0 when there is none.
int64_t LeadingTagLength(AVIOContext* io)
{
    uint8_t head[10];
    if (avio_seek(io, 0, SEEK_SET) != 0)
        return 0;
    const int got = avio_read(io, head, sizeof head);
    avio_seek(io, 0, SEEK_SET);
    if (got != int(sizeof head) || std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xff ||
        head[4] == 0xff || (head[6] | head[7] | head[8] | head[9]) & 0x80)
        return 0;
    const int64_t size = (int64_t(head[6]) << 21) | (int64_t(head[7]) << 14) |
                         (int64_t(head[8]) << 7) | int64_t(head[9]);
    return 10 + size + ((head[5] & 0x10) ? 10 : 0);
}

// The container FFmpeg recognises in the content, the name left out.
const AVInputFormat* ProbeContent(AVIOContext* io, const std::string& target)
{
    const AVInputFormat* format = nullptr;
    // FFmpeg looks past an ID3 tag only when it fits its probe; a longer one (a large cover
    // picture) it takes for MP3 unseen, whatever follows. The content after it is probed then.
    const int64_t tag = LeadingTagLength(io);
    if (tag + kProbeMargin > kProbeBytes)
    {
        if (tag <= kLongestLeadingTag &&
            av_probe_input_buffer2(io, &format, "", nullptr, unsigned(tag),
                                   unsigned(tag + kProbeBytes)) >= 0 &&
            format)
            return format;
    }
    else if (av_probe_input_buffer2(io, &format, "", nullptr, 0, 0) >= 0 && format)
    {
        return format;
    }
    RaiseHostError(kErrHostOpenFailed,
                   "can not open %s: not a media file (FFmpeg recognises no container in it)",
                   target.c_str());
}

void RefuseNonMedia(const AVInputFormat* format, const std::string& target)
{
    const char* kind = format->long_name ? format->long_name : format->name;
    if (NamesOtherResources(format->name))
        RaiseHostError(kErrHostOpenFailed, "%s names other files (%s): only media files are played",
                       target.c_str(), kind);
    if (DrawsNonMedia(format->name))
        RaiseHostError(kErrHostOpenFailed,
                       "%s is not media (FFmpeg would read it as %s): only media files are played",
                       target.c_str(), kind);
}

} // namespace

bool NamesOtherResources(const char* demuxer_name)
{
    return AnyAliasIn(demuxer_name, kReferringDemuxers);
}

bool DrawsNonMedia(const char* demuxer_name)
{
    return AnyAliasIn(demuxer_name, kNonMediaDemuxers);
}

int OpenMediaInput(AVFormatContext** format, const std::string& target,
                   const MediaInputRules& rules, const AVInputFormat* demuxer)
{
    const MediaName name = ClassifyMediaName(target);
    if (name.kind == MediaNameKind::kRefusedProtocol)
        RaiseHostError(kErrHostOpenFailed,
                       "%s is not opened: \"%s:\" is a protocol of FFmpeg's, not a media file (a "
                       "project names media files, and http, https, tcp or udp sources when "
                       "network sources are on)",
                       target.c_str(), name.scheme.c_str());
    const bool local = name.kind == MediaNameKind::kLocalFile;
    ReadingContextPtr io = local ? OpenLocal(name.path) : OpenNetwork(target, name, rules);
    const AVInputFormat* container = demuxer ? demuxer : ProbeContent(io.get(), target);
    RefuseNonMedia(container, target);

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        RaiseHostError(kErrNoMemory, "No enough memory");
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->opaque = const_cast<char*>(&kOwnReadingContext);
    AVDictionary* options = nullptr;
    // Only the container chosen above, also for anything it opens inside.
    av_dict_set(&options, "format_whitelist", container->name, 0);
    if (local)
    {
        context->io_open = RefuseOpen;
        av_dict_set(&options, "protocol_whitelist", kNoProtocol, 0);
    }
    else
    {
        SetNetworkOptions(&options, name, rules);
    }
    const std::string url = local ? "file:" + name.path : name.path;
    const int ret = avformat_open_input(&context, url.c_str(), container, &options);
    av_dict_free(&options);
    if (ret < 0)
        return ret; // the context is freed, the reading context goes with io
    io.release();   // closed with the context (CloseMediaInput)
    *format = context;
    return 0;
}

void CloseMediaInput(AVFormatContext* format)
{
    if (!format)
        return;
    AVIOContext* io = format->opaque == &kOwnReadingContext ? format->pb : nullptr;
    avformat_close_input(&format);
    FreeReadingContext(io);
}

} // namespace Zentro
