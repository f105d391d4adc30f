// The scripted platform the plug-in's unit tests stand on: the behaviours other tests rely on.
#include <gtest/gtest.h>

#include "unit/support/scripted_host.h"
#include "zentro/kglobal.h"
#include "zentro/zentro.h"

namespace
{

using namespace cliprow_test;

// Each read gets a newly initialised record, so a kind or start mark checked after a read cannot
// be left over from the read before.
Zentro::AVReadResult Fresh()
{
    Zentro::AVReadResult r;
    Zentro::InitReadResult(&r);
    return r;
}

// The first audio read passes over video 0 and the second passes over video 40, so both wait. The
// two reads for any kind then return them in that order, and a fifth read finds nothing.
TEST(ScriptedSource, FramesOfOtherKindsWaitInOrder)
{
    SourceScript script;
    script.AddVideo(0).AddAudio(0, 480).AddVideo(40).AddAudio(100000, 480);
    ScriptedSource source(script);
    // Each pair is the kind asked for and the kind expected: 0 any, 1 video, 2 audio.
    const std::pair<int32_t, uint32_t> reads[] = {{2, 2}, {2, 2}, {0, 1}, {0, 1}};
    int64_t audio_ts[2] = {};
    int n = 0;
    for (const auto& [wanted, kind] : reads)
    {
        Zentro::AVReadResult r = Fresh();
        ASSERT_TRUE(source.ReadFrame(&r, wanted, -1));
        EXPECT_EQ(r.kind, kind);
        // The timestamp is taken here because the next ReadFrame destroys this frame.
        if (kind == 2)
            audio_ts[n++] = static_cast<Zentro::IRawAudioFrame*>(r.frame)->GetTimestamp();
    }
    EXPECT_EQ(audio_ts[0], 0);
    EXPECT_EQ(audio_ts[1], 100000);
    Zentro::AVReadResult r = Fresh();
    EXPECT_FALSE(source.ReadFrame(&r, 0, -1));
    EXPECT_TRUE(source.IsEnd());
    EXPECT_EQ(Live().owned_frame_releases, 0);
}

// All cases seek to 7000 in a clip with a key frame every 2000 ms. An offset of 520 lands on 7520,
// and the previous key frame is at 6000.
TEST(ScriptedSource, SeekRulesDecideWhereReadingGoesOn)
{
    struct Case
    {
        SourceScript::SeekRule rule;
        int32_t offset;
        int32_t first_video;
    };
    const Case table[] = {{SourceScript::SeekRule::Exact, 0, 7000},
                          {SourceScript::SeekRule::Offset, -1000, 6000},
                          {SourceScript::SeekRule::Offset, 520, 7520},
                          {SourceScript::SeekRule::PreviousKey, 0, 6000}};
    for (const Case& c : table)
    {
        auto clip = std::make_shared<RegularClip>();
        clip->duration_ms = 20000;
        clip->key_interval_ms = 2000;
        SourceScript script;
        script.clip = clip;
        script.seek = c.rule;
        script.seek_offset_ms = c.offset;
        ScriptedSource source(script);
        ASSERT_TRUE(source.Seek(7000));
        Zentro::AVReadResult r = Fresh();
        ASSERT_TRUE(source.ReadFrame(&r, 1, -1));
        EXPECT_EQ(static_cast<Zentro::IRawVideoFrame*>(r.frame)->GetTime(), c.first_video);
        EXPECT_EQ(r.start_marks, 0xFFFFFFFFu); // nothing delivered since the seek
        // Once a frame has been read, the position follows its time instead of the 7000 asked for.
        EXPECT_EQ(source.GetPosition(), static_cast<uint32_t>(c.first_video));
        r = Fresh();
        ASSERT_TRUE(source.ReadFrame(&r, 2, -1));
        EXPECT_EQ(r.start_marks, 0xFFFF0000u); // video was delivered, audio not yet
    }
}

// Only "a.mp4" is registered, so the description is found by the text before its "?".
TEST(ScriptedHost, OpenSourceSwitchesStreamsOffAndRecords)
{
    ScriptedHost host;
    SourceScript script;
    script.AddVideo(0).AddAudio(0, 480);
    host.AddSource("a.mp4", script);
    host.unknown_source_code = 10031001;
    int32_t first = 0, video = 0, audio = 0;
    Zentro::IAVSource* source =
        host.OpenSource("a.mp4?astreamid=-1", "", &first, &video, &audio, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, -1);
    // Starting at 1 shows that the 0 checked below was really written.
    uint32_t has_video = 0, has_audio = 1;
    source->GetStreams(&has_video, &has_audio);
    EXPECT_EQ(has_audio, 0u);
    // This Release deletes the source, so the pointer must not be used afterwards.
    source->Release();
    EXPECT_EQ(Live().sources, 0);

    // Clearing first ties the code checked below to the failed open.
    GetKeltoException()->ClearError();
    EXPECT_EQ(host.OpenSource("b.mp4", "", &first, &video, &audio, nullptr), nullptr);
    EXPECT_EQ(GetKeltoException()->GetCode(), 10031001u);
    ASSERT_EQ(host.open_calls.size(), 2u);
    EXPECT_EQ(host.open_calls[0].description, "a.mp4?astreamid=-1");
}

// The size includes the terminating null: ten characters give 11. A buffer of 6 therefore holds
// five characters of the text.
TEST(ScriptedHost, GetSettingReportsSizeThenText)
{
    ScriptedHost host;
    host.SetSetting("mkvFontConfigPath", "/etc/fonts");
    uint32_t length = 0;
    host.GetSetting("mkvFontConfigPath", nullptr, &length);
    EXPECT_EQ(length, 11u);
    char buffer[6];
    length = sizeof buffer;
    EXPECT_TRUE(host.GetSetting("mkvFontConfigPath", buffer, &length));
    EXPECT_STREQ(buffer, "/etc/"); // cut to fit
    // A nonzero start shows that an unknown name sets the length to 0.
    length = 7;
    EXPECT_FALSE(host.GetSetting("UsePreReadSubtitle", nullptr, &length));
    EXPECT_EQ(length, 0u);
}

TEST(FakeZentro, ResamplerConvertsAndAppliesVolume)
{
    // The test reads both the last resampler and the live count, so traces of earlier tests have
    // to go first.
    ResetScriptedWorld();
    Zentro::IAudioResampler* resampler =
        CreateAudioResampler(Zentro::kSampleS16, 48000, 2, 0, 1, 1, 3);
    ASSERT_NE(resampler, nullptr);
    resampler->SetVolume(0.5f);
    AudioFrameSpec frame_spec;
    frame_spec.samples = 4;
    // The four samples carry 1000 to 1003, so sample 1 holds 1001.
    frame_spec.first_sample = 1000;
    ScriptedAudioFrame in(frame_spec, ScriptedAudioFrame::Owner::Source);
    Zentro::IRawAudioFrame* out = resampler->Convert(&in);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSampleCount(), 4u);
    EXPECT_EQ(DecodePosition(out, 1), 500u); // 1001 * 0.5, truncated
    ASSERT_NE(FakeZentro().LastResampler(), nullptr);
    EXPECT_EQ(FakeZentro().LastResampler()->volumes.size(), 1u);
    resampler->Release();
    // The fake's record of the resampler is still readable after Release, while the live count
    // drops back to zero.
    EXPECT_TRUE(FakeZentro().LastResampler()->released);
    EXPECT_EQ(Live().zentro_objects, 0);
}

TEST(FakeZentro, CropPanSizesTheFrameFromItsMargins)
{
    Zentro::IRawVideoFrameCropPan* crop = CreateRawVideoFrameCropPan();
    crop->SetCropLeft(8);
    crop->SetCropRight(8);
    crop->SetPadTop(20);
    crop->SetPadBottom(20);
    VideoFrameSpec frame_spec;
    frame_spec.width = 640;
    frame_spec.height = 480;
    frame_spec.feature = 5000;
    ScriptedVideoFrame in(frame_spec, ScriptedVideoFrame::Owner::Source);
    Zentro::IRawVideoFrame* out = crop->Apply(&in);
    ASSERT_NE(out, nullptr);
    // Cropping narrows the frame, 640 - 8 - 8 = 624, and padding makes it taller, 480 + 20 + 20 =
    // 520.
    uint32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 624u);
    EXPECT_EQ(h, 520u);
    EXPECT_EQ(FrameFeature(out), 5000);
    ASSERT_EQ(ScriptedVideoFrame::From(out)->marks().size(), 1u);
    crop->Release();
}

} // namespace
