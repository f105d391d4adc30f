// The still-picture importer.
#include "host/services/image_importer.h"

#include <vector>

#include "host/services/image_av_source.h"
#include "host/services/importer_probe.h"
#include "host/services/movie_catalog.h"
#include "host/services/stream_decoder.h"
#include "host/zentro/host_error.h"
#include "host/zentro/media_name.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

const Zentro::AVImporterInfo kInfo{sizeof(Zentro::AVImporterInfo), CImageImporter::kName,
                                   0x01000000u, 0, 0};

} // namespace

CImageImporter::CImageImporter(const Zentro::MediaInputRules& rules)
    : CHostImporter(kInfo), rules_(rules)
{
}

// Decodes just the first picture and keeps that frame alone: the input, the decoder and the packet
// are locals and end with the call. picture_ is set only after every check has passed, so a raise
// before that leaves the importer closed, as Close has already dropped the previous file.
void CImageImporter::OpenFile(const std::string& path)
{
    Close();
    // A local file is read as what its content is, whatever its name says.
    const AVInputFormat* demuxer = nullptr;
    if (Zentro::ClassifyMediaName(path).kind == Zentro::MediaNameKind::kLocalFile)
    {
        // Naming the demuxer keeps the file's extension from choosing one. A name that is not a
        // local file keeps the null demuxer, and OpenInput opens it under rules_.
        demuxer = PictureDemuxer(path);
        if (!demuxer)
            Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s is not a picture", path.c_str());
    }
    InputPtr input = OpenInput(path, rules_, demuxer);
    // OpenInput raises for an input without streams, so streams[0] exists even before the count is
    // checked.
    AVStream* stream = input->streams[0];
    if (input->nb_streams != 1 || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s is not a picture", path.c_str());
    CStreamDecoder decoder(stream, false);
    std::vector<FramePtr> frames;
    std::vector<SubtitleCueText> cues;
    PacketPtr packet = NewPacket();
    while (frames.empty() && av_read_frame(input.get(), packet.get()) >= 0)
    {
        if (packet->stream_index == 0)
            decoder.Decode(packet.get(), &frames, &cues);
        // The same packet serves every read, so its data has to be given back before the next
        // av_read_frame fills it again.
        av_packet_unref(packet.get());
    }
    // A decoder may hold its picture back until it learns that no more packets come; the null
    // packet tells it so.
    if (frames.empty())
        decoder.Decode(nullptr, &frames, &cues);
    if (frames.empty())
        Zentro::RaiseHostError(Zentro::kErrHostDecoder, "%s: the picture does not decode",
                               path.c_str());
    picture_ = std::move(frames.front());
    codec_name_ = avcodec_get_name(stream->codecpar->codec_id);
}

// Fills the importer's own movie_ again on each call, so the returned pointer stays the importer's
// and its contents last only until the next GetMovieInfo, Close or OpenFile.
Zentro::AVMovieInfo* CImageImporter::GetMovieInfo(uint32_t index)
{
    return Zentro::HostGuarded<Zentro::AVMovieInfo*>(
        nullptr, Where(),
        [&]
        {
            if (!picture_ || index != 0)
                Zentro::RaiseHostError(Zentro::kErrBadIndex, "Bad movie index");
            // The reset frees the texts and lists of an earlier call, which DescribeStill would
            // otherwise overwrite and leak.
            Zentro::ResetMovieInfo(&movie_.info);
            DescribeStill(picture_.get(), codec_name_, &movie_.info);
            return &movie_.info;
        });
}

// OpenFile calls this first, so it also has to work when nothing is open. Sources already made
// hold their own reference to the picture and keep it.
void CImageImporter::Close()
{
    Zentro::ResetMovieInfo(&movie_.info);
    picture_.reset();
    codec_name_.clear();
}

// CreateSource, CreateSourceExt and OpenDescribed all end here. For either id, 0 and
// kStreamNotChosen pass; anything else raises, so a video id of 1 or kStreamOff gives no source.
Zentro::IAVSource* CImageImporter::MakeSource(int32_t movie_id, int32_t video_id)
{
    if (!picture_)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "the importer has no file open");
    if (movie_id != Zentro::kStreamNotChosen && movie_id != 0)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "a still has no movie %d", movie_id);
    if (video_id != Zentro::kStreamNotChosen && video_id != 0)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "a still has no video stream %d",
                               video_id);
    // The source gets a new reference to the frame, not picture_ itself, so one open file can
    // serve several sources.
    return new CImageAVSource(Zentro::RefAVFrame(picture_.get()), codec_name_);
}

Zentro::IAVSource* CImageImporter::CreateSource(int32_t movie_id, int32_t video_id, int32_t)
{
    return Zentro::HostGuarded<Zentro::IAVSource*>(nullptr, Where(),
                                                   [&] { return MakeSource(movie_id, video_id); });
}

Zentro::IAVSource* CImageImporter::CreateSourceExt(int32_t movie_id,
                                                   const Zentro::AVStreamSelection* selections,
                                                   int32_t count)
{
    return Zentro::HostGuarded<Zentro::IAVSource*>(
        nullptr, Where(),
        [&]
        {
            int32_t video_id = Zentro::kStreamNotChosen;
            // Null selections or a count of 0 leave the video stream not chosen, which MakeSource
            // takes as stream 0. With several video selections the last one counts: ids 3 then 0
            // give a source, 0 then 3 raise.
            for (int32_t i = 0; selections && i < count; ++i)
            {
                if (selections[i].kind != Zentro::kStreamVideo)
                    Zentro::RaiseHostError(Zentro::kErrHostNoStream,
                                           "a still has no stream of kind %u", selections[i].kind);
                video_id = selections[i].id;
            }
            return MakeSource(movie_id, video_id);
        });
}

OpenedSource CImageImporter::OpenDescribed(const CSourceDescription& description)
{
    // A picture that is already open is used as it is, and the description's target is then not
    // read.
    if (!picture_)
        OpenFile(description.OpenTarget());
    const int32_t video_id = description.StreamId(Zentro::kStreamVideo);
    if (video_id == Zentro::kStreamOff)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "a still has only video, switched off");
    const int32_t audio_id = description.StreamId(Zentro::kStreamAudio);
    // Negative audio ids, such as not chosen or switched off, ask for no sound and pass; 0 and
    // above name a stream that a still does not have.
    if (audio_id >= 0)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "a still has no audio stream %d",
                               audio_id);
    OpenedSource opened;
    // The cast holds because MakeSource creates nothing but CImageAVSource. The unique_ptr deletes
    // the source if MovieInfo raises; release hands it to the caller only once the rest of opened
    // is filled in.
    std::unique_ptr<CImageAVSource> source(
        static_cast<CImageAVSource*>(MakeSource(description.MovieId(), video_id)));
    opened.movie = source->MovieInfo();
    opened.stream_count = 1;
    opened.video_id = 0;
    opened.source = source.release();
    return opened;
}

} // namespace HostServices
