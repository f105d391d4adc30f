// The table of generated clips and their timing.
#include "tests/media/test_media.h"

namespace TestMedia
{
namespace
{

// Defines the generated clips as constants and computes when their frames and sound fall. Program,
// AudioOnly and Clip make the base descriptions; the small functions after them take a ClipInfo by
// value, change a few fields and return the copy, so they can be nested. The list functions group
// pointers to the finished constants. The timing functions at the end derive start, frame and end
// times from a ClipInfo, and GenerateClip uses several of them too, so a change there moves both
// the media and the times expected of it.
constexpr ProgramInfo Program(uint32_t frames, AudioCoding audio, uint32_t audio_ms,
                              uint32_t width = 320, uint32_t height = 240, int32_t id = 0,
                              uint32_t sample_rate = 48000, uint32_t channels = 2)
{
    // The values are positional and must follow the field order of ProgramInfo. A program has
    // video exactly when it has frames, and it runs at 25/1 fps until AtRate changes that.
    return ProgramInfo{id,     frames > 0, width,       height,   25,      1,
                       frames, audio,      sample_rate, channels, audio_ms};
}

// The frame rate is 0/0, so FrameTimeMs must not be called for such a clip: it would divide by
// zero. VideoDurationMs and FirstFrameAtOrAfter return before they get that far.
constexpr ProgramInfo AudioOnly(uint32_t audio_ms, AudioCoding audio = AudioCoding::kAac)
{
    return ProgramInfo{0, false, 0, 0, 0, 0, 0, audio, 48000, 2, audio_ms};
}

// Its frame count is zero, which is how Clip recognises that there is no second program.
constexpr ProgramInfo kNoProgram{};

// A lossless, progressive, constant-rate clip of one program (or two).
constexpr ClipInfo Clip(const char* file, Container container, uint32_t gop, uint32_t b_frames,
                        ProgramInfo first, ProgramInfo second = kNoProgram)
{
    // The second program counts when it has frames, so one with sound alone would be left out.
    // Fields not listed here keep their defaults and are set by the functions below.
    return ClipInfo{file,
                    container,
                    gop,
                    b_frames,
                    false,
                    false,
                    true,
                    second.frames > 0 ? 2u : 1u,
                    {first, second},
                    false,
                    false};
}

// B-frames in every group; lossy, since lossless coding keeps none.
constexpr ClipInfo ForcedBFrames(ClipInfo clip)
{
    clip.forced_b_frames = true;
    clip.lossless = false;
    return clip;
}

constexpr ClipInfo Interlaced(ClipInfo clip)
{
    clip.interlaced = true;
    return clip;
}

// The program keeps its nominal 25 fps, but FrameTimeMs then follows the VfrDurationMs cycle, and
// GenerateClip counts timestamps in milliseconds.
constexpr ClipInfo VariableRate(ClipInfo clip)
{
    clip.vfr = true;
    return clip;
}

constexpr ClipInfo WithSubtitles(ClipInfo clip)
{
    clip.subtitles = true;
    return clip;
}

// Changes the first program only. FrameTimeMs takes the rate from there for all programs, so those
// of one clip need the same rate.
constexpr ClipInfo AtRate(ClipInfo clip, uint32_t fps_num, uint32_t fps_den)
{
    clip.programs[0].fps_num = fps_num;
    clip.programs[0].fps_den = fps_den;
    return clip;
}

// A video-only clip at another frame rate.
constexpr ClipInfo RateClip(const char* file, uint32_t fps_num, uint32_t fps_den, uint32_t frames)
{
    return AtRate(Clip(file, Container::kMp4, 12, 2, Program(frames, AudioCoding::kNone, 0)),
                  fps_num, fps_den);
}

constexpr ClipInfo Lossy(ClipInfo clip)
{
    clip.lossless = false;
    return clip;
}

// Also clears lossless, which Clip sets.
constexpr ClipInfo Coded(ClipInfo clip, VideoCoding coding)
{
    clip.video_coding = coding;
    clip.lossless = false;
    return clip;
}

// The value goes to the writer as the start of video and sound. FrameTimeMs and AudioStartMs leave
// it out, so their results count from the clip's origin.
constexpr ClipInfo StartingAt(ClipInfo clip, int32_t first_timestamp_ms)
{
    clip.first_timestamp_ms = first_timestamp_ms;
    return clip;
}

// The sound keeps its length and so ends later by the delay; the late clips below shorten audio_ms
// to make up for it.
constexpr ClipInfo SoundLate(ClipInfo clip, int32_t delay_ms)
{
    clip.audio_delay_ms = delay_ms;
    return clip;
}

// The rotation should be a multiple of 90. Width and height stay the displayed size; CodedWidth
// and CodedHeight swap them for a quarter turn.
constexpr ClipInfo Rotated(ClipInfo clip, int32_t rotation)
{
    clip.rotation = rotation;
    return clip;
}

constexpr ClipInfo Anamorphic(ClipInfo clip, uint32_t sar_num, uint32_t sar_den)
{
    clip.sar_num = sar_num;
    clip.sar_den = sar_den;
    return clip;
}

// Besides being passed to the writer, this shifts the expected start times of an Opus clip in
// Matroska or WebM; see OpusDelayed.
constexpr ClipInfo NativeAudioTiming(ClipInfo clip)
{
    clip.native_audio_timing = true;
    return clip;
}

constexpr AudioCoding kAac = AudioCoding::kAac;
constexpr AudioCoding kPcm = AudioCoding::kPcmPosition;
constexpr AudioCoding kAacNoise = AudioCoding::kAacNoise;
constexpr int32_t kOneHourMs = 3600000;

} // namespace

const ClipInfo kShortGopMp4 =
    Clip("short_gop.mp4", Container::kMp4, 12, 2, Program(75, kAac, 3000));
const ClipInfo kShortGopMkv =
    Clip("short_gop.mkv", Container::kMkv, 12, 2, Program(75, kAac, 3000));
const ClipInfo kLongGopMp4 =
    Clip("long_gop.mp4", Container::kMp4, 250, 3, Program(250, kAac, 10000));
const ClipInfo kLongGopMkv =
    Clip("long_gop.mkv", Container::kMkv, 250, 3, Program(250, kPcm, 10000));
// Lossy, so not among AllClips.
const ClipInfo kBFramesMkv =
    ForcedBFrames(Clip("b_frames.mkv", Container::kMkv, 250, 3, Program(250, kPcm, 10000)));
const ClipInfo kPcmPositionMov =
    Clip("pcm_position.mov", Container::kMov, 25, 2, Program(100, kPcm, 4000));
// The programs differ in picture size, sample rate and channel count, so mixing them up shows.
// Both run at 25 fps, as FrameTimeMs requires.
const ClipInfo kTwoProgramsTs =
    Clip("two_programs.ts", Container::kMpegTs, 25, 2, Program(100, kAac, 4000, 320, 240, 1),
         Program(100, kAac, 4000, 160, 120, 2, 44100, 1));
const ClipInfo kInterlacedMkv =
    Interlaced(Clip("interlaced.mkv", Container::kMkv, 12, 2, Program(50, kAac, 2000)));
// 80 frames are 16 cycles of 240 ms, or 3840 ms, which is also the length of the sound.
const ClipInfo kVfrMkv =
    VariableRate(Clip("vfr.mkv", Container::kMkv, 25, 2, Program(80, kPcm, 3840)));
const ClipInfo kVideoOnlyMp4 =
    Clip("video_only.mp4", Container::kMp4, 12, 2, Program(50, AudioCoding::kNone, 0));
const ClipInfo kAudioOnlyM4a = Clip("audio_only.m4a", Container::kMp4, 0, 0, AudioOnly(3000));
const ClipInfo kSubtitledMkv =
    WithSubtitles(Clip("subtitled.mkv", Container::kMkv, 12, 2, Program(75, kAac, 3000)));

// The frame counts make the five video-only clips about equally long: 72 frames at 24000/1001 last
// 3003 ms, 90 at 30 fps last 3000 ms.
const ClipInfo kRate23976Mp4 = RateClip("rate_23976.mp4", 24000, 1001, 72);
const ClipInfo kRate2997Mp4 = RateClip("rate_2997.mp4", 30000, 1001, 90);
const ClipInfo kRate30Mp4 = RateClip("rate_30.mp4", 30, 1, 90);
const ClipInfo kRate50Mp4 = RateClip("rate_50.mp4", 50, 1, 150);
const ClipInfo kRate5994Mp4 = RateClip("rate_5994.mp4", 60000, 1001, 180);
// The sound is as long as the pictures: 96 frames at 24000/1001 last 4004 ms, as do 120 at
// 30000/1001 and 240 at 60000/1001.
const ClipInfo kRate23976Mov =
    AtRate(Clip("rate_23976.mov", Container::kMov, 24, 2, Program(96, kPcm, 4004)), 24000, 1001);
const ClipInfo kRate2997Mov =
    AtRate(Clip("rate_2997.mov", Container::kMov, 30, 2, Program(120, kPcm, 4004)), 30000, 1001);
const ClipInfo kRate30Mov =
    AtRate(Clip("rate_30.mov", Container::kMov, 30, 2, Program(120, kPcm, 4000)), 30, 1);
const ClipInfo kRate50Mkv =
    AtRate(Clip("rate_50.mkv", Container::kMkv, 50, 2, Program(200, kPcm, 4000)), 50, 1);
const ClipInfo kRate5994Mov =
    AtRate(Clip("rate_5994.mov", Container::kMov, 60, 2, Program(240, kPcm, 4004)), 60000, 1001);

// At 25 fps the 40 repeated frames hold the first picture for 1600 ms, while the position sound
// runs on underneath.
const ClipInfo kStillLeadInMkv = []
{
    ClipInfo clip = Clip("still_lead_in.mkv", Container::kMkv, 25, 2, Program(100, kPcm, 4000));
    clip.still_lead_in = 40;
    return clip;
}();

// A group of 50 frames is 2 s at 25 fps; the 250 of the gop10s clips are 10 s.
const ClipInfo kGop2sMp4 =
    Lossy(Clip("gop2s.mp4", Container::kMp4, 50, 3, Program(150, kAacNoise, 6000, 640, 360)));
const ClipInfo kGop2sTs =
    Lossy(Clip("gop2s.ts", Container::kMpegTs, 50, 3, Program(150, kAacNoise, 6000, 640, 360)));
const ClipInfo kGop10sMp4 =
    Lossy(Clip("gop10s.mp4", Container::kMp4, 250, 3, Program(300, kAacNoise, 12000)));
const ClipInfo kGop10sTs =
    Lossy(Clip("gop10s.ts", Container::kMpegTs, 250, 3, Program(300, kAacNoise, 12000)));
const ClipInfo kHevc10Mkv = Coded(
    Clip("hevc10.mkv", Container::kMkv, 25, 2, Program(75, kAacNoise, 3000)), VideoCoding::kHevc10);
// The one clip here for which OpusDelayed holds: its sound is expected from 7 ms and its pictures
// from 14 ms.
const ClipInfo kVp9OpusWebm = NativeAudioTiming(Coded(
    Clip("vp9_opus.webm", Container::kWebm, 50, 0, Program(75, AudioCoding::kOpusNoise, 3000)),
    VideoCoding::kVp9));
const ClipInfo kMpeg2InterlacedTs =
    Interlaced(Coded(Clip("mpeg2_1080i.ts", Container::kMpegTs, 12, 2,
                          Program(40, AudioCoding::kAc3Noise, 1600, 1920, 1080, 0, 48000, 6)),
                     VideoCoding::kMpeg2));
const ClipInfo kProResMov = Coded(Clip("prores.mov", Container::kMov, 1, 0,
                                       Program(50, AudioCoding::kPcm24Position, 2000, 320, 240)),
                                  VideoCoding::kProRes);
const ClipInfo kMjpegAvi =
    Coded(Clip("mjpeg.avi", Container::kAvi, 1, 0, Program(50, AudioCoding::kMp3Noise, 2000)),
          VideoCoding::kMjpeg);
// 90 frames at 60000/1001 last 1501.5 ms, so the sound is rounded up to 1502.
const ClipInfo kRate5994Ts = AtRate(Lossy(Clip("rate_5994_720p.ts", Container::kMpegTs, 60, 3,
                                               Program(90, kAacNoise, 1502, 1280, 720))),
                                    60000, 1001);
const ClipInfo kVfrMp4 = VariableRate(
    Lossy(Clip("vfr_phone.mp4", Container::kMp4, 30, 0, Program(80, kAacNoise, 3840))));
const ClipInfo kMusicM4a = Clip("music.m4a", Container::kMp4, 0, 0, AudioOnly(4000, kAacNoise));
// 300 ms of delay and 3700 ms of sound end at 4000 ms, together with the 100 frames.
const ClipInfo kLateAudioMp4 = SoundLate(
    Lossy(Clip("late_audio.mp4", Container::kMp4, 30, 2, Program(100, kAacNoise, 3700))), 300);
const ClipInfo kLateAudioMov =
    SoundLate(Clip("late_audio.mov", Container::kMov, 25, 2, Program(100, kPcm, 3700)), 300);
const ClipInfo kStart10sMkv =
    StartingAt(Clip("start_10s.mkv", Container::kMkv, 25, 2, Program(100, kPcm, 4000)), 10000);
const ClipInfo kStart1hMkv =
    StartingAt(Clip("start_1h.mkv", Container::kMkv, 25, 2, Program(200, kPcm, 8000)), kOneHourMs);
const ClipInfo kStart10sMp4 =
    StartingAt(Clip("start_10s.mp4", Container::kMp4, 25, 2, Program(100, kAacNoise, 4000)), 10000);
const ClipInfo kStart1hMp4 = StartingAt(
    Clip("start_1h.mp4", Container::kMp4, 25, 2, Program(100, kAacNoise, 4000)), kOneHourMs);
const ClipInfo kStart10sTs = StartingAt(
    Clip("start_10s.ts", Container::kMpegTs, 25, 2, Program(100, kAacNoise, 4000)), 10000);
const ClipInfo kStart1hTs = StartingAt(
    Clip("start_1h.ts", Container::kMpegTs, 25, 2, Program(100, kAacNoise, 4000)), kOneHourMs);
// 720x1280 is the displayed size. The picture is coded as 1280x720, and -90 turns it one quarter
// clockwise.
const ClipInfo kRotatedPhoneMp4 =
    NativeAudioTiming(Rotated(Lossy(AtRate(Clip("phone_rotated.mp4", Container::kMp4, 30, 0,
                                                Program(60, kAacNoise, 2000, 720, 1280)),
                                           30, 1)),
                              -90));
const ClipInfo kRotated90Mp4 =
    Rotated(Clip("rotated_90.mp4", Container::kMp4, 25, 2, Program(50, kAacNoise, 2000)), 90);
const ClipInfo kRotated180Mp4 =
    Rotated(Clip("rotated_180.mp4", Container::kMp4, 25, 2, Program(50, kAacNoise, 2000)), 180);
// Samples of 64:45 stretch the 720 coded columns to 1024, so 1024x576 shows as 16:9.
const ClipInfo kAnamorphicMkv = Anamorphic(
    Lossy(Clip("anamorphic.mkv", Container::kMkv, 25, 2, Program(50, kAacNoise, 2000, 720, 576))),
    64, 45);

const char* const kStillPng = "still.png";
const char* const kStillJpeg = "still.jpg";
const char* const kStillBmp = "still.bmp";
const char* const kStillTiff = "still.tif";
const char* const kStillWebp = "still.webp";
const char* const kPhotoJpeg = "photo.jpg";
const char* const kPngNamedJpg = "png_named.jpg";
const char* const kJpegNamedPng = "jpeg_named.png";
// Keep the cues in order of start time, because GenerateClip schedules each by it. The last ends
// at 2900 ms, inside the 3000 ms of kSubtitledMkv.
const SubtitleCue kSubtitleCues[kSubtitleCueCount] = {
    {500, 1500, "First cue"},
    {1600, 2200, "Second cue"},
    {2300, 2900, "Third cue"},
};
const char* const kSubtitlesSrt = "subtitles.srt";
const char* const kSubtitlesAss = "subtitles.ass";
const char* const kEmptyFile = "empty.mp4";
const char* const kTextFile = "not_media.mp4";
const char* const kTruncatedMp4 = "truncated.mp4";
const char* const kUnsupportedCodec = "unsupported_codec.wav";

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. kStillLeadInMkv, like kBFramesMkv, is in none of the clip lists and has to be named
// directly.
const std::vector<const ClipInfo*>& AllClips()
{
    static const std::vector<const ClipInfo*> clips = {
        &kShortGopMp4,    &kShortGopMkv,   &kLongGopMp4,    &kLongGopMkv,
        &kPcmPositionMov, &kTwoProgramsTs, &kInterlacedMkv, &kVfrMkv,
        &kVideoOnlyMp4,   &kAudioOnlyM4a,  &kSubtitledMkv};
    return clips;
}

const std::vector<const ClipInfo*>& RateClips()
{
    static const std::vector<const ClipInfo*> clips = {&kRate23976Mp4, &kRate2997Mp4, &kRate30Mp4,
                                                       &kRate50Mp4, &kRate5994Mp4};
    return clips;
}

const std::vector<const ClipInfo*>& SoundRateClips()
{
    static const std::vector<const ClipInfo*> clips = {&kRate23976Mov, &kRate2997Mov, &kRate30Mov,
                                                       &kRate50Mkv, &kRate5994Mov};
    return clips;
}

const std::vector<const ClipInfo*>& DeviceClips()
{
    static const std::vector<const ClipInfo*> clips = {
        &kGop2sMp4,        &kGop2sTs,           &kGop10sMp4,     &kGop10sTs,     &kHevc10Mkv,
        &kVp9OpusWebm,     &kMpeg2InterlacedTs, &kProResMov,     &kMjpegAvi,     &kRate5994Ts,
        &kVfrMp4,          &kMusicM4a,          &kLateAudioMp4,  &kLateAudioMov, &kStart10sMkv,
        &kStart1hMkv,      &kStart10sMp4,       &kStart1hMp4,    &kStart10sTs,   &kStart1hTs,
        &kRotatedPhoneMp4, &kRotated90Mp4,      &kRotated180Mp4, &kAnamorphicMkv};
    return clips;
}

const std::vector<const char*>& StillFiles()
{
    static const std::vector<const char*> files = {kStillPng,    kStillJpeg,   kStillBmp,
                                                   kStillTiff,   kStillWebp,   kPhotoJpeg,
                                                   kPngNamedJpg, kJpegNamedPng};
    return files;
}

namespace
{

// Opus's 312 samples of codec delay as libavformat writes them into Matroska: every stream is
// moved 6.5 ms later so that the first packet, at -6.5 ms, starts at 0, and the reader puts that
// packet at -7 ms again, the origin. The decoded sound then begins at stream time 0, 7 ms after
// the origin, and the pictures at 7, 14 ms after it.
bool OpusDelayed(const ClipInfo& clip)
{
    return clip.native_audio_timing && clip.programs[0].audio == AudioCoding::kOpusNoise &&
           (clip.container == Container::kMkv || clip.container == Container::kWebm);
}

} // namespace

int32_t VideoStartMs(const ClipInfo& clip)
{
    return OpusDelayed(clip) ? 14 : 0;
}

int32_t AudioStartMs(const ClipInfo& clip)
{
    return (OpusDelayed(clip) ? 7 : 0) + clip.audio_delay_ms;
}

// Reads the first program only. For kVp9OpusWebm the result is 7 + 3000 = 3007.
int32_t AudioEndMs(const ClipInfo& clip)
{
    return AudioStartMs(clip) + static_cast<int32_t>(clip.programs[0].audio_ms);
}

// The remainder is nonzero for 90 and for -90, so either swaps the sides; 0 and 180 keep them.
uint32_t CodedWidth(const ClipInfo& clip, uint32_t program)
{
    const ProgramInfo& p = clip.programs[program];
    return clip.rotation % 180 != 0 ? p.height : p.width;
}

uint32_t CodedHeight(const ClipInfo& clip, uint32_t program)
{
    const ProgramInfo& p = clip.programs[program];
    return clip.rotation % 180 != 0 ? p.width : p.height;
}

// The five durations add up to 240 ms, a sum that FrameTimeMs has written into it; change both
// together.
uint32_t VfrDurationMs(uint32_t frame)
{
    static const uint32_t cycle[5] = {40, 40, 80, 20, 60};
    return cycle[frame % 5];
}

int32_t FrameTimeMs(const ClipInfo& clip, uint32_t frame)
{
    const int32_t start = VideoStartMs(clip);
    if (clip.vfr)
    {
        // Whole cycles first, then the frames before this one in the current cycle: frame 7 is 240
        // + 40 + 40 = 320 ms.
        int32_t t = static_cast<int32_t>(frame / 5) * 240;
        for (uint32_t i = 0; i < frame % 5; ++i)
            t += static_cast<int32_t>(VfrDurationMs(i));
        return start + t;
    }
    const ProgramInfo& p = clip.programs[0];
    // Computed from the frame number, so rounding down never adds up: at 30000/1001 frames 1 and 2
    // fall at 33 and 66 ms. In 32 bits the product would overflow from frame 4291 on.
    return start +
           static_cast<int32_t>(static_cast<uint64_t>(frame) * 1000u * p.fps_den / p.fps_num);
}

// Gives the end of the last frame counted from the origin, so a late video start is included: 14 +
// 3000 = 3014 for kVp9OpusWebm.
uint32_t VideoDurationMs(const ClipInfo& clip, uint32_t program)
{
    const ProgramInfo& p = clip.programs[program];
    if (!p.has_video)
        return 0;
    // The time of the frame after the last one is the end of the last: frame 80 would start at
    // 3840 ms.
    if (clip.vfr)
        return static_cast<uint32_t>(FrameTimeMs(clip, p.frames));
    return static_cast<uint32_t>(VideoStartMs(clip)) +
           static_cast<uint32_t>(static_cast<uint64_t>(p.frames) * 1000u * p.fps_den / p.fps_num);
}

// Frame times never decrease, so the first match is the earliest. At 25 fps, 41 ms gives frame 2,
// at 80 ms. If no frame is that late, the result is the frame count, which is not a valid index.
uint32_t FirstFrameAtOrAfter(const ClipInfo& clip, int32_t ms)
{
    const uint32_t frames = clip.programs[0].frames;
    for (uint32_t n = 0; n < frames; ++n)
        if (FrameTimeMs(clip, n) >= ms)
            return n;
    return frames;
}

// The slash is added in any case, so an empty dir gives a path at the root.
std::string MediaPath(const std::string& dir, const char* name)
{
    return dir + "/" + name;
}

} // namespace TestMedia
