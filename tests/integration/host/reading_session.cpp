// Reading sessions played against a source and compared step by step.
#include "reading_session.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/frame_log.h"
#include "zentro/records.h"
#include "zentro/reference_host.h"

using namespace IntegrationSupport;

namespace HostTests
{

// Turns reading sessions into text so that two ways of decoding can be compared line by line.
// StraightSession and SeekSession build the steps, PlaySession runs them against a source and logs
// one line for each, and ExpectSameSession compares two such logs. MakeHostWith supplies a host
// with settings already applied: a refused setting is recorded as a failure and the rest are still
// tried, while a host that could not be made is returned as null for the caller to check.
HostPtr MakeHostWith(const HostSettings& settings)
{
    HostPtr host = MakeHost();
    if (host)
        for (const auto& setting : settings)
            if (!SetReferenceHostSetting(host.get(), setting.first, setting.second))
                ADD_FAILURE() << "the host refuses " << setting.first << "=" << setting.second
                              << ": " << ErrorMessage();
    return host;
}

uint64_t SampleHash(Zentro::IRawAudioFrame* frame)
{
    const uint32_t bytes = Zentro::BytesPerSample(frame->GetSampleFormat());
    const uint32_t channels = frame->GetChannels();
    const bool interleaved = frame->IsInterleaved();
    const uint32_t planes = interleaved ? 1 : channels;
    // Interleaved sound has one plane holding all channels, planar sound one plane per channel.
    // For 1024 stereo samples of 2 bytes that is one plane of 4096 bytes or two of 2048. Bytes
    // beyond the samples are left out, so padding cannot make equal frames differ.
    const size_t plane_bytes =
        static_cast<size_t>(frame->GetSampleCount()) * bytes * (interleaved ? channels : 1);
    // The hash runs on from plane to plane, so swapped channels change it. A plane without data
    // adds nothing.
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t size = 0;
        const uint8_t* data = frame->GetPlane(p, &size);
        for (size_t i = 0; data && i < plane_bytes && i < size; ++i)
        {
            hash ^= data[i];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

namespace
{

std::string FrameLine(const Zentro::AVReadResult& result)
{
    const FrameRecord r = Describe(result);
    // For audio the picture hash is replaced by one over all samples, so a difference in any
    // channel shows in the line.
    uint64_t content = r.picture_hash;
    if (r.kind == Zentro::kStreamAudio)
        content = SampleHash(static_cast<Zentro::IRawAudioFrame*>(result.frame));
    char text[256];
    std::snprintf(text, sizeof text,
                  "kind %u sel %d time %d ts %lld dur %u marks %08x samples %u content %016llx",
                  r.kind, r.stream_index, r.time_ms, static_cast<long long>(r.timestamp),
                  r.duration_ms, result.start_marks, r.samples,
                  static_cast<unsigned long long>(content));
    return text + (r.text.empty() ? "" : " '" + r.text + "'");
}

} // namespace

SessionLog PlaySession(Zentro::IAVSource* source, const std::vector<SessionStep>& steps,
                       bool lagging)
{
    SessionLog log;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const SessionStep& step = steps[i];
        std::string line;
        // Cleared before each step, so that a failure line shows the error of this step and not
        // one left by an earlier step.
        ClearError();
        if (step.seek)
        {
            line = "seek " + std::to_string(step.value) + ": " +
                   (source->Seek(step.value) ? "ok" : "failed " + ErrorMessage());
        }
        else
        {
            Zentro::AVReadResult result;
            Zentro::InitReadResult(&result);
            if (source->ReadFrame(&result, static_cast<int32_t>(step.value), -1) && result.frame)
            {
                line = FrameLine(result);
                ++log.frames;
            }
            else
            {
                // A read without a frame does not stop the session. It is logged with its code and
                // message, so both sources must also fail alike.
                line = "none: " + std::to_string(ErrorCode()) + " " + ErrorMessage();
            }
        }
        const bool end = source->IsEnd();
        line += " pos " + std::to_string(source->GetPosition()) + (end ? " end" : "");
        log.lines.push_back(std::move(line));
        // Long enough for a decoding thread to fill what it may decode ahead of a small clip.
        if (lagging && !end && i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return log;
}

// The sizes are compared first because the loop indexes both logs by the length of one. A fatal
// failure returns only from this function; the caller carries on unless it checks for it.
void ExpectSameSession(const SessionLog& got, const SessionLog& want)
{
    ASSERT_EQ(got.lines.size(), want.lines.size());
    for (size_t i = 0; i < got.lines.size(); ++i)
        ASSERT_EQ(got.lines[i], want.lines[i]) << "step " << i;
}

std::vector<SessionStep> StraightSession(size_t reads)
{
    return std::vector<SessionStep>(reads, SessionStep{false, 0});
}

std::vector<SessionStep> SeekSession(uint32_t duration_ms, int seeks,
                                     const std::vector<uint32_t>& kinds)
{
    // The seed fixes the generator, but the standard leaves the distributions' algorithm to the
    // library, so another standard library may draw other steps.
    std::mt19937 random(20261225u);
    std::uniform_int_distribution<uint32_t> time(0, duration_ms + 200);
    std::uniform_int_distribution<int> reads(0, 24);
    std::vector<SessionStep> steps;
    // Runs on across seeks instead of starting again: with three kinds and two reads after the
    // first seek, the next read wants the third kind. The list of kinds must not be empty, as its
    // size is the divisor.
    size_t next_kind = 0;
    for (int s = 0; s < seeks; ++s)
    {
        steps.push_back(SessionStep{true, time(random)});
        const int n = reads(random);
        for (int i = 0; i < n; ++i)
            steps.push_back(SessionStep{false, kinds[next_kind++ % kinds.size()]});
    }
    steps.push_back(SessionStep{true, duration_ms * 2 / 3});
    // The number of reads is fixed, so those after the end are logged too and must match as well.
    for (int i = 0; i < 1200; ++i)
        steps.push_back(SessionStep{false, 0});
    return steps;
}

} // namespace HostTests
