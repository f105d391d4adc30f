// crix on media as cameras, phones and editors write it: lengths count from the clip's origin,
// fingerprints are those of the picture at the time whatever the container's index, a phone clip
// is presented upright with its displayed size (info, --fit, the rendered picture), and a still
// of any format plays for its trim and has a fingerprint.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "media_readback.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

void Crix(const std::vector<std::string>& args)
{
    CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "FEATURE time=T dur=D" of crix feature --verbose.
struct Feature
{
    long value = 0;
    int time = -1;
};

Feature FeatureAt(const std::string& media, int at)
{
    CrixRun run = RunCrix({"feature", media, "--at", std::to_string(at), "--verbose"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    Feature f;
    std::sscanf(run.out.c_str(), "%ld time=%d", &f.value, &f.time);
    return f;
}

// crix info --json: what an item's source lasts and what the item plays, from its first
// timestamp on however late that is.
TEST(CrixDeviceMedia, LengthsCountFromTheClipsOrigin)
{
    for (const TestMedia::ClipInfo* clip :
         {&TestMedia::kStart10sMkv, &TestMedia::kStart1hMkv, &TestMedia::kStart10sMp4,
          &TestMedia::kStart1hTs, &TestMedia::kVp9OpusWebm})
    {
        SCOPED_TRACE(clip->file);
        TempDir dir;
        const std::string project = dir.File("p.crix");
        const double length = TestMedia::VideoDurationMs(*clip);
        Crix({"edit", project, "new", "--size", "320x240", "--fps", "25", "--samplerate", "48000",
              "--channels", "2"});
        Crix({"edit", project, "add", Media(clip->file)});
        Crix({"edit", project, "add", Media(clip->file), "--trim", "3000..end"});
        CrixRun info = RunCrix({"info", project, "--json"});
        ASSERT_EQ(0, info.exit_code) << info.err;
        EXPECT_NEAR(length, JsonNumber(info.out, "source_duration_ms", JsonItem(info.out, 0)), 1.0);
        EXPECT_NEAR(length, JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 0)), 1.0);
        EXPECT_NEAR(length - 3000.0,
                    JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 1)), 1.0);
        EXPECT_NEAR(2 * length - 3000.0, JsonNumber(info.out, "duration_ms"), 2.0);
    }
}

// In an MPEG-TS with a GOP of 2 s or 10 s, the fingerprint at a time is the picture's at that
// time, not the next key frame's.
TEST(CrixDeviceMedia, FeatureIsThePictureAtTheTimeInLongGopTransportStreams)
{
    const std::string two = Media(TestMedia::kGop2sTs.file);
    const Feature at_1100 = FeatureAt(two, 1100);
    const Feature at_2000 = FeatureAt(two, 2000);
    EXPECT_EQ(1120, at_1100.time);
    EXPECT_EQ(2000, at_2000.time);
    EXPECT_NE(at_1100.value, at_2000.value);
    const std::string ten = Media(TestMedia::kGop10sTs.file);
    for (int at : {0, 2000, 6000, 9960, 11000})
        EXPECT_EQ(at, FeatureAt(ten, at).time) << "at " << at;
}

// A phone clip held upright (display matrix -90, coded 1280x720) is a 720x1280 picture to
// crix info, to --fit and in the rendered file, whose frame number reads upright.
TEST(CrixDeviceMedia, PhoneClipIsUprightWithItsDisplayedSize)
{
    const TestMedia::ClipInfo& clip = TestMedia::kRotatedPhoneMp4;
    const uint32_t w = clip.programs[0].width, h = clip.programs[0].height;
    TempDir dir;
    const std::string sized = dir.File("sized.crix");
    Crix({"edit", sized, "new"});
    Crix({"edit", sized, "add", Media(clip.file)});
    CrixRun info = RunCrix({"info", sized, "--json"});
    ASSERT_EQ(0, info.exit_code) << info.err;
    EXPECT_EQ(w, JsonNumber(info.out, "width"));
    EXPECT_EQ(h, JsonNumber(info.out, "height"));

    const std::string frame = dir.File("frame.y4m");
    Crix({"render", sized, frame, "--to", "40"});
    const std::string y4m = ReadFile(frame);
    const size_t data = y4m.find("FRAME\n");
    ASSERT_NE(std::string::npos, data);
    ASSERT_GE(y4m.size(), data + 6 + size_t(w) * h);
    EXPECT_EQ(0, TestMedia::ReadFrameNumber(reinterpret_cast<const uint8_t*>(y4m.data()) + data + 6,
                                            w, w, h));

    // Pillarboxed into 1920x1080: 1280 rows at 16:9 are 2276 columns, 1556 of them borders.
    const std::string fit = dir.File("fit.crix");
    Crix({"edit", fit, "new", "--size", "1920x1080", "--fps", "30"});
    Crix({"edit", fit, "add", Media(clip.file), "--fit"});
    EXPECT_NE(
        std::string::npos,
        ReadFile(fit).find("pad_left=\"778\" pad_top=\"0\" pad_right=\"778\" pad_bottom=\"0\""))
        << ReadFile(fit);
}

// Stills of every format play for their trim, however long; one added without a trim gets a
// length with a note; each has a fingerprint at any time.
TEST(CrixDeviceMedia, StillsPlayTheirTrimAndHaveFingerprints)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    Crix({"edit", project, "new", "--size", "320x240", "--fps", "25", "--samplerate", "48000",
          "--channels", "2"});
    Crix({"edit", project, "add", Media(TestMedia::kStillPng), "--trim", "0..7000"});
    Crix({"edit", project, "add", Media(TestMedia::kPhotoJpeg), "--trim", "1000..4000"});
    CrixRun added = RunCrix({"edit", project, "add", Media(TestMedia::kStillTiff)});
    ASSERT_EQ(0, added.exit_code) << added.err;
    EXPECT_NE(std::string::npos, added.err.find("is a still, which has no length of its own"))
        << added.err;
    CrixRun info = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, info.exit_code) << info.err;
    EXPECT_EQ(7000.0, JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 0)));
    EXPECT_EQ(3000.0, JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 1)));
    EXPECT_EQ(5000.0, JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 2)));
    EXPECT_EQ(15000.0, JsonNumber(info.out, "duration_ms"));

    CrixRun frames = RunCrix({"frames", project});
    ASSERT_EQ(0, frames.exit_code) << frames.err;
    uint32_t slots = 0;
    uint64_t samples = 0;
    for (const ListedFrame& f : ParseListing(frames.out))
        f.video ? slots += f.repeat : samples += f.samples;
    EXPECT_EQ(375u, slots);
    EXPECT_EQ(720000u, samples);

    for (const char* still : TestMedia::StillFiles())
    {
        SCOPED_TRACE(still);
        const Feature first = FeatureAt(Media(still), 0);
        const Feature late = FeatureAt(Media(still), 6000);
        EXPECT_NE(0, first.value);
        EXPECT_EQ(first.value, late.value);
        EXPECT_EQ(6000, late.time);
    }
}

// A still without a trim end in a project written by hand (or saved again by crix edit, its
// size stored and no length): info counts the length the host gives a still, 5 s, and places
// the next item after it; frames and render play exactly that.
TEST(CrixDeviceMedia, StillWithoutATrimEndPlaysWhatInfoCounts)
{
    for (const bool saved_again : {false, true})
    {
        SCOPED_TRACE(saved_again ? "saved again" : "written by hand");
        TempDir dir;
        const std::string project = dir.File("p.crix");
        {
            std::ofstream out(project);
            out << "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                   "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">"
                << "<item source=\"" << Media(TestMedia::kPcmPositionMov.file)
                << "\" trim_start=\"0\" trim_end=\"1000\"/>"
                << "<item source=\"" << Media(TestMedia::kStillJpeg) << "\"/>"
                << "<item source=\"" << Media(TestMedia::kPcmPositionMov.file)
                << "\" trim_start=\"1000\" trim_end=\"2000\"/></timeline></crix>";
        }
        if (saved_again)
        {
            Crix({"edit", project, "set", "--fps", "25"});
            ASSERT_NE(std::string::npos, ReadFile(project).find("org_width=\"320\""));
        }
        CrixRun info = RunCrix({"info", project, "--json"});
        ASSERT_EQ(0, info.exit_code) << info.err;
        EXPECT_EQ(7000.0, JsonNumber(info.out, "duration_ms"));
        EXPECT_EQ(5000.0, JsonNumber(info.out, "play_duration_ms", JsonItem(info.out, 1)));
        EXPECT_EQ(1000.0, JsonNumber(info.out, "timeline_start_ms", JsonItem(info.out, 1)));
        EXPECT_EQ(6000.0, JsonNumber(info.out, "timeline_start_ms", JsonItem(info.out, 2)));

        CrixRun frames = RunCrix({"frames", project});
        ASSERT_EQ(0, frames.exit_code) << frames.err;
        uint32_t slots = 0;
        uint64_t samples = 0;
        for (const ListedFrame& f : ParseListing(frames.out))
            f.video ? slots += f.repeat : samples += f.samples;
        EXPECT_EQ(175u, slots);
        EXPECT_EQ(336000u, samples);

        // PCM audio decodes to exactly the samples written.
        const std::string out = dir.File("out.mkv");
        Crix({"render", project, out, "--acodec", "pcm_s16le"});
        const ReadBack rendered = ReadMedia(out);
        ASSERT_TRUE(rendered.opened) << rendered.error;
        EXPECT_EQ(175, rendered.video_frames);
        EXPECT_EQ(336000, rendered.audio_samples);
    }
}

} // namespace
} // namespace CrixTest
