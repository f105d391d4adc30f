// Opening generated clips through the reference host for the reading and seeking tests.
#pragma once

#include <string>
#include <vector>

#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"

namespace HostTests
{

// A source of the clip through OpenSource (extra: "&key=value..." appended to the query).
IntegrationSupport::SourcePtr OpenClip(Zentro::IAVHost* host, const TestMedia::ClipInfo& clip,
                                       const std::string& query = "");

// The frames of a straight read of the whole clip, split by kind.
struct StraightRead
{
    std::vector<IntegrationSupport::FrameRecord> video;
    std::vector<IntegrationSupport::FrameRecord> audio;
    std::vector<float> samples; // channel 0 of every audio frame, in order
};
StraightRead ReadStraight(Zentro::IAVSource* source);

} // namespace HostTests
