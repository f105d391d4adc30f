// Opening and reading generated clips.
#include "media_reading.h"

#include <gtest/gtest.h>

using namespace IntegrationSupport;

namespace HostTests
{

// The query comes without its question mark: "a=1&b=2" is appended as "?a=1&b=2". A failed open is
// recorded as a test failure and returns an empty pointer, which the caller must check before
// reading.
SourcePtr OpenClip(Zentro::IAVHost* host, const TestMedia::ClipInfo& clip, const std::string& query)
{
    std::string description = MediaFile(clip.file);
    if (!query.empty())
        description += "?" + query;
    int32_t first = 0, video = 0, audio = 0;
    SourcePtr source(
        host->OpenSource(description.c_str(), nullptr, &first, &video, &audio, nullptr));
    if (!source)
        ADD_FAILURE() << description << ": " << ErrorMessage();
    return source;
}

StraightRead ReadStraight(Zentro::IAVSource* source)
{
    StraightRead read;
    for (FrameRecord& r : ReadAll(source, 0, true))
    {
        if (r.kind == Zentro::kStreamVideo)
            read.video.push_back(std::move(r));
        else if (r.kind == Zentro::kStreamAudio)
        {
            // The samples are copied before the record is moved into the list, since the move may
            // leave first_channel empty.
            read.samples.insert(read.samples.end(), r.first_channel.begin(), r.first_channel.end());
            read.audio.push_back(std::move(r));
        }
    }
    return read;
}

} // namespace HostTests
