// Shared set-up of the clip reader tests: a clean scripted world, and checks after each test
// that every copy a reader kept was released exactly once and nothing it did not own was.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "unit/support/scripted_host.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace cliprow_test
{

class TrimFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ResetScriptedWorld();
        GetKeltoException()->ClearError();
    }
    void TearDown() override
    {
        EXPECT_EQ(Live().video_clones, 0) << "video copies leaked";
        EXPECT_EQ(Live().audio_clones, 0) << "audio copies leaked";
        EXPECT_EQ(Live().owned_frame_releases, 0) << "a source's own frame was released";
    }

    // A regular clip: 25 fps video from 0 and 48 kHz stereo audio in frames of `samples`, sample
    // positions following the timestamps. Static, so helpers outside a fixture use it too.
    static SourceScript Clip(int32_t duration_ms, uint32_t samples = 960, bool video = true,
                             bool audio = true)
    {
        auto clip = std::make_shared<RegularClip>();
        clip->duration_ms = duration_ms;
        clip->video = video;
        clip->audio = audio;
        clip->audio_spec.samples = samples;
        SourceScript script;
        script.clip = clip;
        return script;
    }
};

} // namespace cliprow_test
