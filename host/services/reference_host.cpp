// The host services object.
#include "host/services/reference_host.h"

#include <algorithm>
#include <cstring>

#include "host/services/ffmpeg_importer.h"
#include "host/services/image_importer.h"
#include "host/services/importer_probe.h"
#include "host/services/nested_project_importer.h"
#include "host/services/nested_project_source.h"
#include "host/services/processing/processing_factory.h"
#include "host/services/stream_decoder.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace HostServices
{
namespace
{

constexpr const char* kWhere = "ReferenceHost";
constexpr const char* kCliprowImporter = "CliprowImporter";

} // namespace

void CReferenceHost::SetSetting(const std::string& name, const char* value)
{
    // SetHostSetting raises on a refused name or value, so the shelf is resized only after the
    // count has really changed.
    const int kept = settings_.kept_decoders;
    SetHostSetting(&settings_, name, value);
    if (settings_.kept_decoders != kept)
        shelf_->SetCapacity(static_cast<size_t>(settings_.kept_decoders));
}

size_t CReferenceHost::PrefetchProbes(const std::vector<std::string>& paths, int threads)
{
    return probes_.Prefetch(paths, threads);
}

// Records the failure and returns null instead of raising, because the reserved slots call it with
// no HostGuarded around them.
void* CReferenceHost::Unsupported(int slot)
{
    Zentro::SetHostError(Zentro::kErrHostUnsupported,
                         "host operation " + std::to_string(slot) + " is not provided", kWhere);
    return nullptr;
}

// Null for a name that is not one of the host's own two. The callers settle what that means:
// MakeImporter goes on to the plug-in's name, OpenSource raises.
std::unique_ptr<CHostImporter> CReferenceHost::MakeHostImporter(const std::string& name)
{
    if (name == CFFmpegImporter::kName)
    {
        // The decoding settings are copied as they stand now, so a later SetSetting does not
        // change them for this importer.
        DecodeOptions decode;
        decode.threads = settings_.decode_threads;
        decode.cheap_preroll = settings_.cheap_preroll;
        decode.ahead = settings_.decode_ahead;
        if (settings_.convert_ahead)
            decode.conversion = conversion_;
        // Shared with the host rather than made for each importer, so that a source can take up
        // what an earlier one released.
        decode.shelf = shelf_;
        decode.step_threads = step_threads_;
        return std::make_unique<CFFmpegImporter>(decode, InputRulesOf(&settings_));
    }
    if (name == CImageImporter::kName)
        return std::make_unique<CImageImporter>(InputRulesOf(&settings_));
    return nullptr;
}

// Ownership passes to the caller as a raw pointer, to be given back with Release, as
// CreateImporterByFile does when Open fails.
Zentro::IAVImporter* CReferenceHost::MakeImporter(const std::string& name)
{
    if (std::unique_ptr<CHostImporter> own = MakeHostImporter(name))
        return own.release();
    if (name == kCliprowImporter)
    {
        Zentro::IAVImporter* importer = plugin_.Factory()(this);
        if (!importer)
            Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "the plug-in made no importer");
        return new CNestedProjectImporter(importer);
    }
    Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "no importer named %s", name.c_str());
}

Zentro::IAVImporter* CReferenceHost::CreateImporterByName(const char* name)
{
    return Zentro::HostGuarded<Zentro::IAVImporter*>(
        nullptr, kWhere,
        [&]
        {
            if (!name)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            return MakeImporter(name);
        });
}

bool CReferenceHost::UseProbe(const std::string& path, CHostImporter* ffmpeg_importer)
{
    // Without a kept catalog the importer is left untouched, so the caller can still use it
    // unopened. The cast below relies on the callers passing only what MakeHostImporter returned
    // for CFFmpegImporter::kName.
    const CProbeCache::Probed probed = probes_.Find(path);
    if (probed.catalog)
        static_cast<CFFmpegImporter*>(ffmpeg_importer)
            ->OpenProbed(path, *probed.catalog, probed.input);
    return probed.catalog != nullptr;
}

Zentro::IAVImporter* CReferenceHost::CreateImporterByFile(const char* path)
{
    return Zentro::HostGuarded<Zentro::IAVImporter*>(
        nullptr, kWhere,
        [&]
        {
            if (!path)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            // A kept probe is tried before the file's content is looked at, so a prefetched path
            // goes to the FFmpeg importer. Without one, this importer is dropped when the lambda
            // returns and the choice by content follows.
            std::unique_ptr<CHostImporter> probed = MakeHostImporter(CFFmpegImporter::kName);
            if (UseProbe(path, probed.get()))
                return static_cast<Zentro::IAVImporter*>(probed.release());
            Zentro::IAVImporter* importer = MakeImporter(ChooseImporterForFile(path));
            // Open records its own failure in the error object.
            if (!importer->Open(path))
            {
                importer->Release();
                return static_cast<Zentro::IAVImporter*>(nullptr);
            }
            return importer;
        });
}

// Opens the project with the plug-in's importer and wraps the source it makes. A null source in
// the result means that the failure is already recorded, and OpenSource then returns null without
// raising again.
OpenedSource CReferenceHost::OpenNestedProject(const CSourceDescription& description)
{
    OpenedSource opened;
    Zentro::IAVImporter* plugin = plugin_.Factory()(this);
    if (!plugin)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "the plug-in made no importer");
    // The wrapper takes over the plug-in's importer: the failure paths below release the wrapper
    // alone.
    CNestedProjectImporter* importer = new CNestedProjectImporter(plugin);
    // From here on a failure is in the error object.
    if (!importer->Open(description.OpenTarget().c_str()))
    {
        importer->Release();
        return opened;
    }
    Zentro::AVMovieInfo* movie = importer->GetMovieInfo(0);
    Zentro::IAVSource* inner = nullptr;
    if (movie)
    {
        // Open has returned, so the project is entered again while its source is made; an open of
        // the same file during CreateSource is then found as a project inside itself. The scope
        // ends before the wrapper may be released.
        const CProjectNestingScope scope(importer->Identity());
        inner = plugin->CreateSource(0, 0, 0);
    }
    // Also reached when there is no movie info, as inner then stays null.
    if (!inner)
    {
        importer->Release();
        return opened;
    }
    const bool video_off = description.StreamId(Zentro::kStreamVideo) == Zentro::kStreamOff;
    const bool audio_off = description.StreamId(Zentro::kStreamAudio) == Zentro::kStreamOff;
    // The importer is not released on this path: it goes to the source, and movie was obtained
    // from it.
    opened.source =
        new CNestedProjectSource(importer, inner, importer->Identity(), video_off, audio_off);
    opened.movie = movie;
    opened.stream_count = static_cast<int32_t>(movie->stream_count);
    for (uint32_t i = 0; i < movie->stream_count; ++i)
    {
        const Zentro::AVStreamInfo& s = movie->streams[i];
        // An id is filled only while it is negative, so the first stream of a kind wins: audio 0,
        // video 1, audio 2 give video_id 1 and audio_id 0. A kind switched off keeps its initial
        // id.
        if (s.kind == Zentro::kStreamVideo && !video_off && opened.video_id < 0)
            opened.video_id = s.id;
        if (s.kind == Zentro::kStreamAudio && !audio_off && opened.audio_id < 0)
            opened.audio_id = s.id;
    }
    return opened;
}

Zentro::IAVSource* CReferenceHost::OpenSource(const char* description, const char* importer,
                                              int32_t* first, int32_t* video_id, int32_t* audio_id,
                                              Zentro::AVMovieInfo** movie)
{
    return Zentro::HostGuarded<Zentro::IAVSource*>(
        nullptr, kWhere,
        [&]
        {
            if (!description)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            const CSourceDescription parsed(description);
            // A null or empty importer name leaves the choice to the file's content.
            const std::string name = importer && *importer
                                         ? std::string(importer)
                                         : ChooseImporterForFile(parsed.OpenTarget());
            OpenedSource opened;
            if (name == kCliprowImporter)
            {
                opened = OpenNestedProject(parsed);
                if (!opened.source)
                    return static_cast<Zentro::IAVSource*>(nullptr);
            }
            else
            {
                std::unique_ptr<CHostImporter> host_importer = MakeHostImporter(name);
                if (!host_importer)
                    Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "no importer named %s",
                                           name.c_str());
                // The result is not needed: without a kept probe the importer is simply still
                // unopened when OpenDescribed gets it.
                if (name == CFFmpegImporter::kName)
                    UseProbe(parsed.OpenTarget(), host_importer.get());
                opened = host_importer->OpenDescribed(parsed);
            }
            // Each output may be null. A raised failure, or a nested project that does not open,
            // leaves all of them unwritten.
            if (first)
                *first = opened.stream_count;
            if (video_id)
                *video_id = opened.video_id;
            if (audio_id)
                *audio_id = opened.audio_id;
            if (movie)
                *movie = opened.movie;
            return opened.source;
        });
}

Zentro::IAVVideoObject* CReferenceHost::CreateObject(const char* name)
{
    return Zentro::HostGuarded<Zentro::IAVVideoObject*>(
        nullptr, kWhere,
        [&]
        {
            if (!name)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            return CreateProcessingObject(name, &settings_);
        });
}

// Meant for two calls: with a null buffer *length receives the size including the terminator, then
// with a buffer *length is read as its capacity. A text of 5 characters asks for 6; a buffer of 4
// gets 3 characters and the terminator, still returns true, and *length stays 4.
bool CReferenceHost::GetSetting(const char* name, char* buffer, uint32_t* length)
{
    if (!name || !length)
        return false;
    std::string value;
    if (!HostSettingText(settings_, name, &value))
    {
        if (!buffer)
            *length = 0;
        return false;
    }
    if (!buffer)
    {
        *length = static_cast<uint32_t>(value.size() + 1);
        return true;
    }
    // Nothing fits, not even the terminator; returning here also keeps *length - 1 below from
    // wrapping round.
    if (*length == 0)
        return true;
    const size_t n = std::min<size_t>(value.size(), *length - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return true;
}

} // namespace HostServices
