// The media the public interchange samples name (/work/shared is not the place: they are made
// here, like every other test medium): the clips of OpenTimelineIO's cut-list samples at their
// lengths, those of its Premiere sample at 30 fps, the camera clips of the EDL samples with the
// start timecodes their source times count from, and the long sound of the audio-only EDL.
#include <cerrno>
#include <stdexcept>

#include <sys/stat.h>

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/media_writer.h"
#include "tests/media/test_media.h"

namespace TestMedia
{

const char* const kInterchangeMediaDir = "interchange";

namespace
{

struct SampleClip
{
    const char* file;
    uint32_t fps_num;
    uint32_t fps_den;
    uint32_t frames;
    const char* timecode; // null: none
};

// Lengths cover what the samples use: simple_cut.otio and transition.otio (24 fps; the
// longer of their two available ranges), premiere_example.otio (30 fps; its available
// ranges), screening_example.edl, dissolve_test.edl and gap_test.edl (24 fps, source times
// from the timecode).
const SampleClip kSampleClips[] = {
    {"titles.mov", 24, 1, 8, nullptr},
    {"wind-up.mov", 24, 1, 9, nullptr},
    {"punchline.mov", 24, 1, 10, "00:00:00:01"},
    {"credits.mov", 24, 1, 6, "00:00:04:04"},
    {"sc01_sh010_anim.mov", 30, 1, 100, nullptr},
    {"sc01_sh020_anim.mov", 30, 1, 175, nullptr},
    {"sc01_sh030_anim.mov", 30, 1, 400, nullptr},
    {"sc01_master_layerA_sh030_temp.mov", 30, 1, 400, "00:00:03:09"},
    {"ZZ100_501.LAY3.01.mov", 24, 1, 40, "01:00:04:00"},
    {"ZZ100_502A.LAY3.02.mov", 24, 1, 120, "01:00:04:00"},
    {"ZZ100_503A.LAY1.01.mov", 24, 1, 140, "01:00:04:00"},
    {"ZZ100_504C.LAY1.02.mov", 24, 1, 264, "01:00:04:00"},
    {"ZZ100_504B.LAY1.02.mov", 24, 1, 362, "01:00:04:00"},
    {"ZZ100_507C.LAY2.01.mov", 24, 1, 170, "01:00:04:00"},
    {"ZZ100_508.LAY2.02.mov", 24, 1, 305, "01:00:04:00"},
    {"ZZ100_510.LAY1.02.mov", 24, 1, 365, "01:00:04:00"},
    {"ZZ100_510B.LAY1.02.mov", 24, 1, 264, "01:00:04:00"},
    {"clip_A.mov", 24, 1, 24, "01:00:04:00"},
    {"clip_B.mov", 24, 1, 24, "01:00:08:00"},
    {"shot1.mov", 24, 1, 24, "00:10:00:00"},
    {"shot2.mov", 24, 1, 24, "23:00:00:00"},
    {"shot3.mov", 24, 1, 24, "10:00:00:00"},
};

// multi_audio.edl plays 00:56:55:22 of "AX": as much silence, coded small.
void WriteLongSound(const std::string& path, uint32_t seconds)
{
    CMediaWriter writer(path, "flac");
    AudioTrackParams params;
    params.codec = AV_CODEC_ID_FLAC;
    params.sample_rate = 8000;
    params.channels = 1;
    const int track = writer.AddAudio(params);
    writer.Begin();
    const int64_t total = static_cast<int64_t>(seconds) * params.sample_rate;
    for (int64_t position = 0; position < total;)
    {
        Zentro::AVFramePtr frame(av_frame_alloc());
        if (!frame)
            throw std::runtime_error("av_frame_alloc: out of memory");
        frame->format = writer.AudioFormat(track);
        frame->sample_rate = params.sample_rate;
        av_channel_layout_default(&frame->ch_layout, params.channels);
        frame->nb_samples =
            static_cast<int>(std::min<int64_t>(writer.AudioFrameSize(track), total - position));
        Zentro::FFCheck(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
        Zentro::FFCheck(av_samples_set_silence(frame->data, 0, frame->nb_samples, params.channels,
                                               static_cast<AVSampleFormat>(frame->format)),
                        "av_samples_set_silence");
        frame->pts = position;
        writer.WriteAudio(track, frame.get());
        position += frame->nb_samples;
    }
    writer.Finish();
}

} // namespace

void GenerateInterchangeMedia(const std::string& dir)
{
    const std::string folder = MediaPath(dir, kInterchangeMediaDir);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + folder);
    for (const SampleClip& sample : kSampleClips)
    {
        ClipInfo clip{};
        clip.file = sample.file;
        clip.container = Container::kMov;
        clip.gop = 12;
        clip.b_frames = 2;
        clip.lossless = true;
        clip.program_count = 1;
        ProgramInfo& p = clip.programs[0];
        p.has_video = true;
        p.width = 160;
        p.height = 120;
        p.fps_num = sample.fps_num;
        p.fps_den = sample.fps_den;
        p.frames = sample.frames;
        p.audio = AudioCoding::kPcmPosition;
        p.sample_rate = 48000;
        p.channels = 2;
        p.audio_ms = sample.frames * 1000 * sample.fps_den / sample.fps_num;
        clip.timecode = sample.timecode;
        GenerateClip(clip, MediaPath(folder, sample.file));
    }
    WriteLongSound(MediaPath(folder, "AX.flac"), 3416);
}

} // namespace TestMedia
