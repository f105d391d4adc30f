// The decoded source of the FFmpeg importer.
#include "host/services/ffmpeg_av_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// Gives a reader one decoded frame per call. ReadFrame asks decoding_ for a ready frame and pumps
// more packets through PumpOrRaise until one turns up, then Deliver wraps it in delivery_ and
// notes its time for GetPosition. Seek clears the same notes, so the position falls back to the
// seek target. The decoding-ahead thread shares decoding_, so Seek, ReadFrame and IsSeekable pause
// it before they touch anything.
constexpr const char* kWhere = "FFmpegSource";

// The length of the first video stream chosen; of the longest audio stream without video.
uint32_t DurationMs(const CMovieCatalog& catalog, const MovieEntry& movie,
                    const std::vector<Zentro::AVStreamSelection>& selections)
{
    double duration_s = 0.0;
    for (const Zentro::AVStreamSelection& choice : selections)
    {
        if (choice.id < 0)
            continue;
        const double d = catalog.StreamDurationSeconds(movie, choice.id);
        // Video decides even when audio is listed first: audio of 10.5 s followed by video of 9.25
        // s gives 9250, and a second video choice is not looked at.
        if (choice.kind == Zentro::kStreamVideo)
            return static_cast<uint32_t>(d * 1000.0);
        if (choice.kind == Zentro::kStreamAudio)
            duration_s = std::max(duration_s, d);
    }
    // The cast drops fractions of a millisecond. With only subtitles chosen the result is 0.
    return static_cast<uint32_t>(duration_s * 1000.0);
}

} // namespace

CFFmpegAVSource::CFFmpegAVSource(InputPtr input, const CMovieCatalog& catalog,
                                 const MovieEntry& movie,
                                 const std::vector<Zentro::AVStreamSelection>& selections,
                                 const DecodeOptions& decode)
    : duration_ms_(DurationMs(catalog, movie, selections)),
      decoding_(std::move(input), catalog, movie.origin_us, selections, decode)
{
    catalog.Describe(movie, &movie_.info);
    // A subtitle decoder numbers its cues for as long as it lives: it sees only what the reader
    // reaches.
    if (decode.ahead > 0 && !decoding_.HasKind(Zentro::kStreamSubtitle) &&
        (decoding_.HasKind(Zentro::kStreamVideo) || decoding_.HasKind(Zentro::kStreamAudio)))
    {
        // Set up before Start, because from then on the thread may be working on decoding_.
        if (decoding_.HasKind(Zentro::kStreamVideo))
            decoding_.ConvertAhead(decode.conversion);
        ahead_.Start(static_cast<size_t>(decode.ahead), decode.step_threads);
    }
}

CFFmpegAVSource::~CFFmpegAVSource()
{
    // Members are destroyed in reverse order of declaration, delivery_ before ahead_, so without
    // this call the thread could still be decoding while the frames go.
    ahead_.Stop();
    delivery_.Clear();
}

// ReadFrame calls this only after TakeReady found nothing, so frames that were ready before a
// failure of the thread are delivered before it is raised. Pump's flag is true for kinds 2 and 3,
// and false for 1 and for 0, since a reader of any kind may want the pictures too. False means
// that nothing more can be read.
bool CFFmpegAVSource::PumpOrRaise(uint32_t wanted)
{
    ahead_.RaiseFailure();
    // Looking for sound, the reader leaves the pictures to be decoded when they are wanted,
    // as often as not by decoding ahead.
    return decoding_.Pump(wanted != 0 && wanted != Zentro::kStreamVideo);
}

void* CFFmpegAVSource::QueryInterface(const char* name)
{
    // The cast matters: with two base classes the IAVSourceExt part lies at another address than
    // the IAVSource part, and a void pointer carries no type to correct that later. The caller
    // must cast the result back to IAVSourceExt.
    if (name && std::strcmp(name, "avsourceextinterface") == 0)
        return static_cast<Zentro::IAVSourceExt*>(this);
    return nullptr;
}

void CFFmpegAVSource::Release()
{
    // There is no reference count: one call ends the source, its MovieInfo and the frames it
    // handed out.
    delete this;
}

void CFFmpegAVSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    if (has_video)
        *has_video = decoding_.HasKind(Zentro::kStreamVideo) ? 1 : 0;
    if (has_audio)
        *has_audio = decoding_.HasKind(Zentro::kStreamAudio) ? 1 : 0;
}

bool CFFmpegAVSource::IsSeekable()
{
    const CDecodeAhead::Pause pause(ahead_);
    return decoding_.Seekable();
}

uint32_t CFFmpegAVSource::GetPosition()
{
    const uint32_t target = static_cast<uint32_t>(decoding_.Target());
    // With video chosen, sound does not move the position: after Seek(5000) and audio reads alone
    // it stays 5000. Times before the origin are reported as 0, since the result is unsigned.
    if (decoding_.HasKind(Zentro::kStreamVideo))
        return video_since_seek_ ? static_cast<uint32_t>(std::max(last_video_ms_, 0)) : target;
    // 10000 units of 100 ns make one millisecond, so 12345678 gives 1234.
    if (audio_since_seek_)
        return static_cast<uint32_t>(std::max<int64_t>(last_audio_100ns_ / 10000, 0));
    return target;
}

bool CFFmpegAVSource::Seek(uint32_t ms)
{
    return Zentro::HostGuarded(false, kWhere,
                               [&]
                               {
                                   const CDecodeAhead::Pause pause(ahead_);
                                   // A failure met while decoding ahead from the old position must
                                   // not come out at the new one.
                                   ahead_.ForgetFailure();
                                   delivery_.Clear();
                                   decoding_.Seek(ms);
                                   // Reached only when decoding_.Seek did not raise; otherwise
                                   // these flags and end_ keep their values, although the frames
                                   // handed out are already gone.
                                   video_since_seek_ = audio_since_seek_ = false;
                                   end_ = false;
                                   return true;
                               });
}

bool CFFmpegAVSource::ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t)
{
    return Zentro::HostGuarded(
        false, kWhere,
        [&]
        {
            if (!result)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            const CDecodeAhead::Pause pause(ahead_);
            // The last call's frames are dropped and the result is emptied before the arguments
            // are checked, so a call that fails or reaches the end leaves a null frame and kind 0.
            delivery_.Clear();
            result->frame = nullptr;
            result->kind = 0;
            if (wanted_kind < 0 || wanted_kind > static_cast<int32_t>(Zentro::kStreamSubtitle))
                Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "wanted kind %d is not known",
                                       wanted_kind);
            const uint32_t wanted = static_cast<uint32_t>(wanted_kind);
            // Without this check the loop below would read the whole container for a frame that
            // cannot come.
            if (wanted != 0 && !decoding_.HasKind(wanted))
                Zentro::RaiseHostError(Zentro::kErrHostNoStream,
                                       "the source has no stream of kind %u", wanted);
            QueuedFrame item;
            for (;;)
            {
                // Frames left waiting by earlier calls are tried first, so a call may need no
                // reading. One Pump need not yield a frame of the wanted kind, hence the loop.
                if (decoding_.TakeReady(wanted, &item))
                {
                    Deliver(item, result);
                    ahead_.StartConversions();
                    return true;
                }
                if (!PumpOrRaise(wanted))
                    break;
            }
            // Set for a plain end and for a read error alike, and cleared only by Seek. The error
            // is raised here, after the ready frames of the wanted kind have run out.
            end_ = true;
            if (decoding_.ReadError() != 0)
                Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "reading stopped early: %s",
                                       Zentro::FFErrorText(decoding_.ReadError()).c_str());
            return false;
        });
}

void CFFmpegAVSource::Deliver(QueuedFrame& item, Zentro::AVReadResult* result)
{
    decoding_.Delivered(item.selection, item.time_ms);
    result->stream_index = item.selection;
    result->data_flag = 0;
    result->kind = item.kind;
    if (item.kind == Zentro::kStreamVideo)
    {
        // The frame and the prepared picture are moved out of item; its times are plain values and
        // can still be read below.
        result->frame = delivery_.Video(std::move(item.frame), item.time_ms, item.duration_ms,
                                        std::move(item.prepared));
        last_video_ms_ = item.time_ms;
        video_since_seek_ = true;
    }
    else if (item.kind == Zentro::kStreamAudio)
    {
        result->frame = delivery_.Audio(std::move(item.frame), item.time_100ns);
        last_audio_100ns_ = item.time_100ns;
        audio_since_seek_ = true;
    }
    else
    {
        result->frame = delivery_.Cue(std::move(item.cue));
    }
    // Worked out after the flags are updated, so a frame already counts for its own kind. If video
    // comes first after a seek the marks are 0xFFFF0000, and 0 once audio has come too; a cue
    // delivered before both gives 0xFFFFFFFF.
    result->start_marks =
        (video_since_seek_ ? 0u : 0xFFFFu) | (audio_since_seek_ ? 0u : 0xFFFF0000u);
}

uint32_t CFFmpegAVSource::GetSelectedStreamId(uint32_t value, int32_t* out)
{
    // The return value is a yes or no, not the id. A selection that is switched off answers 0 like
    // an index out of range, and *out is left untouched.
    if (value >= decoding_.SelectionCount() || decoding_.Choice(value).id < 0)
        return 0;
    if (out)
        *out = decoding_.Choice(value).id;
    return 1;
}

bool CFFmpegAVSource::GetSelectionKind(uint32_t value, int32_t* out)
{
    // Unlike GetSelectedStreamId, this answers for a switched-off selection too, but fails when
    // out is null.
    if (value >= decoding_.SelectionCount() || !out)
        return false;
    *out = static_cast<int32_t>(decoding_.Choice(value).kind);
    return true;
}

bool CFFmpegAVSource::GetSelectionPosition(uint32_t value, int32_t* out)
{
    if (value >= decoding_.SelectionCount() || !out)
        return false;
    *out = decoding_.Position(value);
    return true;
}

uint32_t CFFmpegAVSource::GetSelectionCount(uint32_t, int32_t* out)
{
    // The first argument is ignored; the count is returned and, if out is given, stored there as
    // well.
    const uint32_t count = decoding_.SelectionCount();
    if (out)
        *out = static_cast<int32_t>(count);
    return count;
}

} // namespace HostServices
