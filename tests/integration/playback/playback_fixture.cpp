/*
 * Loads the plug-in, opens projects in it and turns each delivered frame into a plain Played
 * record, so tests compare values instead of holding frames. The constructor, Open and a
 * source-creating call come in that order; PlayAll then calls PlayOne until it fails, and the
 * functions below it work on the resulting vector alone. Open and SaveAs clear the shared error
 * record first and fail if anything is recorded afterwards.
 */
#include "playback_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/frame_log.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{

namespace
{

// The search resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty: it would match at every position without end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Any format but S16 gives 0.0, the same value as digital silence.
double ChannelZeroRms(Zentro::IRawAudioFrame* frame)
{
    if (frame->GetSampleFormat() != Zentro::kSampleS16 || frame->GetSampleCount() == 0)
        return 0.0;
    uint32_t size = 0;
    const uint8_t* data = frame->GetPlane(0, &size);
    const uint32_t step = frame->IsInterleaved() ? frame->GetChannels() : 1;
    double sum = 0.0;
    uint32_t n = 0;
    // Reads only samples whose two bytes lie inside the plane, whatever count the frame announces:
    // with interleaved stereo in 8 bytes, i = 1 needs 6 and is read, i = 2 would need 10.
    for (uint32_t i = 0; i < frame->GetSampleCount() && (i * step + 1) * 2 <= size; ++i, ++n)
    {
        const size_t at = static_cast<size_t>(i) * step * 2;
        const int16_t v = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
        sum += (v / 32768.0) * (v / 32768.0);
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

} // namespace

// Each failing step returns early and leaves importer_ null, which is what ok() reports; the other
// methods use importer_ unchecked, so test ok() first.
CPlayer::CPlayer() : host_(IntegrationSupport::MakeHost())
{
    if (!host_)
        return;
    const std::string path = std::string(CLIPROW_LIB_DIR) + "/" + ZENTRO_PLUGIN_LIBRARY;
    // RTLD_NOW makes an unresolved function fail here, not in the middle of playback; RTLD_LOCAL
    // keeps the plug-in's symbols out of libraries loaded later.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
    {
        ADD_FAILURE() << dlerror();
        return;
    }
    auto create = reinterpret_cast<CreateImporterFn>(dlsym(library_, ZENTRO_PLUGIN_FACTORY));
    if (!create)
    {
        ADD_FAILURE() << "no " << ZENTRO_PLUGIN_FACTORY;
        return;
    }
    importer_ = create(host_.get());
}

CPlayer::~CPlayer()
{
    // The importer goes before the host it was created with. project_ is destroyed after this body
    // and so outlasts both.
    if (importer_)
        importer_->Release();
    // The library stays loaded: sources of nested projects may still use its code until the
    // host goes.
    host_.reset();
}

// A recorded error gives false even when the importer itself reports success. project_ keeps the
// scratch file object until the next Open or the player's end.
bool CPlayer::Open(const std::string& project_xml)
{
    project_ = std::make_unique<IntegrationSupport::CScratchFile>(
        ".crix", ReplaceAll(project_xml, "@MEDIA@", CLIPROW_TEST_MEDIA_DIR));
    IntegrationSupport::ClearError();
    return importer_->Open(project_->Path().c_str()) && IntegrationSupport::ErrorCode() == 0;
}

bool CPlayer::SaveAs(const std::string& path)
{
    auto* timeline =
        static_cast<Zentro::ICliprowTimeLine*>(importer_->QueryInterface("ICliprowTimeLine"));
    IntegrationSupport::ClearError();
    return timeline && timeline->Save(path.c_str()) && IntegrationSupport::ErrorCode() == 0;
}

IntegrationSupport::SourcePtr CPlayer::CreateSource(bool threaded)
{
    IntegrationSupport::SourcePtr source(importer_->CreateSource(0, 0, 0));
    // CLIPROW_PLAY_THREADED=1 plays every test that way (the output must be the same).
    const char* everywhere = std::getenv("CLIPROW_PLAY_THREADED");
    threaded = threaded || (everywhere && std::string(everywhere) == "1");
    if (source && threaded)
    {
        auto* properties = static_cast<Zentro::IAVSourcePropertySet*>(
            source->QueryInterface("IAVSourceSetProperty"));
        // A source that refuses the property is dropped and null returned, so no test plays
        // unthreaded while believing otherwise.
        if (!properties || !properties->SetProperty(1, 1))
            return nullptr;
    }
    return source;
}

IntegrationSupport::SourcePtr CPlayer::CreateSourceExt()
{
    return IntegrationSupport::SourcePtr(importer_->CreateSourceExt(-2, nullptr, 0));
}

// Fills a fresh record and copies it out last: on failure *played stays as it was, and on success
// nothing of an earlier frame survives in it.
bool PlayOne(Zentro::IAVSource* source, Played* played)
{
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    if (!source->ReadFrame(&result, 0, -1))
        return false;
    Played p;
    p.kind = result.kind;
    if (result.kind == Zentro::kStreamVideo)
    {
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
        p.time = frame->GetTime();
        p.duration = frame->GetFrameDuration();
        p.repeat = frame->GetRepeatCount();
        frame->GetSize(&p.width, &p.height);
        p.pixel_format = frame->GetPixelFormat();
        p.number = TestMedia::ReadFrameNumber(frame);
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        if (const uint8_t* data = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows))
            p.fingerprint = TestMedia::Fingerprint(data, pitch, rows);
        p.picture_hash = IntegrationSupport::PictureHash(frame);
    }
    else if (result.kind == Zentro::kStreamAudio)
    {
        auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
        p.timestamp = frame->GetTimestamp();
        p.samples = frame->GetSampleCount();
        p.rate = frame->GetSampleRate();
        p.channels = frame->GetChannels();
        p.format = frame->GetSampleFormat();
        if (p.samples > 0)
        {
            p.first_position = TestMedia::SamplePositionOf(frame, 0);
            p.last_position = TestMedia::SamplePositionOf(frame, p.samples - 1);
        }
        p.rms = ChannelZeroRms(frame);
    }
    *played = p;
    return true;
}

// A short result does not say why reading stopped; callers look at the error code to tell the end
// of the timeline from a failure.
std::vector<Played> PlayAll(Zentro::IAVSource* source, size_t limit)
{
    std::vector<Played> frames;
    Played p;
    while (frames.size() < limit && PlayOne(source, &p))
        frames.push_back(p);
    return frames;
}

std::vector<Played> OfKind(const std::vector<Played>& frames, uint32_t kind)
{
    std::vector<Played> selected;
    for (const Played& p : frames)
    {
        if (p.kind == kind)
            selected.push_back(p);
    }
    return selected;
}

int64_t VideoLength(const std::vector<Played>& frames)
{
    int64_t length = 0;
    for (const Played& p : frames)
    {
        if (p.kind == Zentro::kStreamVideo)
            length += static_cast<int64_t>(p.repeat) * p.duration;
    }
    return length;
}

uint64_t SampleCount(const std::vector<Played>& frames)
{
    uint64_t samples = 0;
    for (const Played& p : frames)
    {
        if (p.kind == Zentro::kStreamAudio)
            samples += p.samples;
    }
    return samples;
}

double AudioMs(const std::vector<Played>& frames)
{
    double ms = 0.0;
    for (const Played& a : OfKind(frames, Zentro::kStreamAudio))
        ms += a.samples * 1000.0 / a.rate;
    return ms;
}

// Picture 7 with repeat 3 adds 7, 7, 7; an unreadable picture adds -1 and still takes its slots.
std::vector<int32_t> SlotNumbers(const std::vector<Played>& frames)
{
    std::vector<int32_t> slots;
    for (const Played& v : OfKind(frames, Zentro::kStreamVideo))
    {
        for (uint32_t i = 0; i < v.repeat; ++i)
            slots.push_back(v.number);
    }
    return slots;
}

// Both strings go in unescaped, so an ampersand in a source must already be an XML entity.
std::string Project(const std::string& timeline_attributes, const std::string& items)
{
    return "<crix>\n<timeline " + timeline_attributes + ">\n" + items + "</timeline>\n</crix>\n";
}

std::string Item(const std::string& attributes)
{
    return "<item " + attributes + "/>\n";
}

} // namespace PlaybackTest
