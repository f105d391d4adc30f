// The table of generated clips and their timing.
#include "tests/media/test_media.h"

namespace TestMedia
{
namespace
{

// Describes the generated clips as constant data and works out when their frames are shown. Small
// constexpr helpers build a ClipInfo from a plain base, and modifiers such as Interlaced or AtRate
// change a copy, so they can be nested. The lists returned by AllClips, RateClips and
// SoundRateClips hold pointers to these constants. FrameTimeMs is the common clock: the generator
// takes its timestamps from it, and the functions here use it for durations and frame lookup.
constexpr ProgramInfo Program(uint32_t frames, AudioCoding audio, uint32_t audio_ms,
                              uint32_t width = 320, uint32_t height = 240, int32_t id = 0,
                              uint32_t sample_rate = 48000, uint32_t channels = 2)
{
    // A frame count of zero means a program without video. The rate is 25/1 until AtRate replaces
    // it.
    return ProgramInfo{id,     frames > 0, width,       height,   25,      1,
                       frames, audio,      sample_rate, channels, audio_ms};
}

// The frame rate is 0/0, so FrameTimeMs must not be called for such a clip: it would divide by
// zero. VideoDurationMs returns early for it, and the loop in FirstFrameAtOrAfter has no frames to
// visit.
constexpr ProgramInfo AudioOnly(uint32_t audio_ms)
{
    return ProgramInfo{0, false, 0, 0, 0, 0, 0, AudioCoding::kAac, 48000, 2, audio_ms};
}

constexpr ProgramInfo kNoProgram{};

// A lossless, progressive, constant-rate clip of one program (or two).
constexpr ClipInfo Clip(const char* file, Container container, uint32_t gop, uint32_t b_frames,
                        ProgramInfo first, ProgramInfo second = kNoProgram)
{
    // The second program counts only if it has video frames; kNoProgram has none, which leaves the
    // count at 1.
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

// Touches the first program only and leaves its frame count alone, so the caller must choose
// frames and audio length to suit the new rate.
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

constexpr AudioCoding kAac = AudioCoding::kAac;
constexpr AudioCoding kPcm = AudioCoding::kPcmPosition;

} // namespace

// Frame counts and audio lengths are chosen together: 75 frames at 25 fps last 3000 ms, the same
// as the sound.
const ClipInfo kShortGopMp4 =
    Clip("short_gop.mp4", Container::kMp4, 12, 2, Program(75, kAac, 3000));
const ClipInfo kShortGopMkv =
    Clip("short_gop.mkv", Container::kMkv, 12, 2, Program(75, kAac, 3000));
// The GOP is as long as the clip, so frame 0 is its only key frame.
const ClipInfo kLongGopMp4 =
    Clip("long_gop.mp4", Container::kMp4, 250, 3, Program(250, kAac, 10000));
const ClipInfo kLongGopMkv =
    Clip("long_gop.mkv", Container::kMkv, 250, 3, Program(250, kPcm, 10000));
// Lossy, so not among AllClips.
const ClipInfo kBFramesMkv =
    ForcedBFrames(Clip("b_frames.mkv", Container::kMkv, 250, 3, Program(250, kPcm, 10000)));
const ClipInfo kPcmPositionMov =
    Clip("pcm_position.mov", Container::kMov, 25, 2, Program(100, kPcm, 4000));
// The programs differ in id, picture size, sample rate and channel count, so a mix-up between them
// shows.
const ClipInfo kTwoProgramsTs =
    Clip("two_programs.ts", Container::kMpegTs, 25, 2, Program(100, kAac, 4000, 320, 240, 1),
         Program(100, kAac, 4000, 160, 120, 2, 44100, 1));
const ClipInfo kInterlacedMkv =
    Interlaced(Clip("interlaced.mkv", Container::kMkv, 12, 2, Program(50, kAac, 2000)));
// 80 frames are 16 rounds of the 240 ms cycle in VfrDurationMs, hence 3840 ms of sound.
const ClipInfo kVfrMkv =
    VariableRate(Clip("vfr.mkv", Container::kMkv, 25, 2, Program(80, kPcm, 3840)));
const ClipInfo kVideoOnlyMp4 =
    Clip("video_only.mp4", Container::kMp4, 12, 2, Program(50, AudioCoding::kNone, 0));
const ClipInfo kAudioOnlyM4a = Clip("audio_only.m4a", Container::kMp4, 0, 0, AudioOnly(3000));
const ClipInfo kSubtitledMkv =
    WithSubtitles(Clip("subtitled.mkv", Container::kMkv, 12, 2, Program(75, kAac, 3000)));

const ClipInfo kRate23976Mp4 = RateClip("rate_23976.mp4", 24000, 1001, 72);
const ClipInfo kRate2997Mp4 = RateClip("rate_2997.mp4", 30000, 1001, 90);
const ClipInfo kRate30Mp4 = RateClip("rate_30.mp4", 30, 1, 90);
const ClipInfo kRate50Mp4 = RateClip("rate_50.mp4", 50, 1, 150);
const ClipInfo kRate5994Mp4 = RateClip("rate_5994.mp4", 60000, 1001, 180);
// 96 frames at 24000/1001 fps last 4004 ms, which is why the sound is longer than a round 4000.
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

// The still part lasts 40 frames, or 1600 ms, and so runs past the key frame at frame 25.
const ClipInfo kStillLeadInMkv = []
{
    ClipInfo clip = Clip("still_lead_in.mkv", Container::kMkv, 25, 2, Program(100, kPcm, 4000));
    clip.still_lead_in = 40;
    return clip;
}();

const char* const kStillPng = "still.png";
const char* const kStillJpeg = "still.jpg";
const char* const kStillBmp = "still.bmp";
// Cues must stay sorted by start time, since GenerateClip schedules each one by the start of the
// next. They all end within the 3000 ms of kSubtitledMkv.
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

// The list is built on the first call and keeps only pointers. kStillLeadInMkv and kBFramesMkv are
// in none of the three lists, so GenerateAll names them itself.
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

// Five durations that repeat and add up to 240 ms, the figure FrameTimeMs multiplies by; change
// them together.
uint32_t VfrDurationMs(uint32_t frame)
{
    static const uint32_t cycle[5] = {40, 40, 80, 20, 60};
    return cycle[frame % 5];
}

// Start time of a frame, rounded down to whole milliseconds. In a variable-rate clip frame 13
// starts at 2 * 240 + 40 + 40 + 80 = 640 ms. At 30000/1001 fps frame 1 starts at 33 ms. The rate
// is that of program 0, whichever program is asked about.
int32_t FrameTimeMs(const ClipInfo& clip, uint32_t frame)
{
    if (clip.vfr)
    {
        int32_t t = static_cast<int32_t>(frame / 5) * 240;
        for (uint32_t i = 0; i < frame % 5; ++i)
            t += static_cast<int32_t>(VfrDurationMs(i));
        return t;
    }
    const ProgramInfo& p = clip.programs[0];
    // Needs 64 bits: with a denominator of 1001 the product passes 32 bits after about 4290
    // frames.
    return static_cast<int32_t>(static_cast<uint64_t>(frame) * 1000u * p.fps_den / p.fps_num);
}

// The end of the last frame, which is where one more frame would start.
uint32_t VideoDurationMs(const ClipInfo& clip, uint32_t program)
{
    const ProgramInfo& p = clip.programs[program];
    if (!p.has_video)
        return 0;
    if (clip.vfr)
        return static_cast<uint32_t>(FrameTimeMs(clip, p.frames));
    return static_cast<uint32_t>(static_cast<uint64_t>(p.frames) * 1000u * p.fps_den / p.fps_num);
}

// Start times never decrease, so the first match is the earliest. At 30000/1001 fps, 34 ms gives
// frame 2, as frame 1 starts at 33. A time after the last start returns the frame count, which is
// not a valid frame.
uint32_t FirstFrameAtOrAfter(const ClipInfo& clip, int32_t ms)
{
    const uint32_t frames = clip.programs[0].frames;
    for (uint32_t n = 0; n < frames; ++n)
        if (FrameTimeMs(clip, n) >= ms)
            return n;
    return frames;
}

std::string MediaPath(const std::string& dir, const char* name)
{
    return dir + "/" + name;
}

} // namespace TestMedia
