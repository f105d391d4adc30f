/*
 * Answers the plug-in's host calls from maps that the test fills beforehand, and records the calls
 * so the test can inspect them later. Lookups copy the registered script into a new importer,
 * source or object, so one registration can serve repeated calls. Each new object shares a log
 * with the host through a shared_ptr, which keeps the log readable after the object has been
 * released. Calls are recorded whether or not they succeed.
 */
#include "unit/support/scripted_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zentro/kglobal.h"

namespace cliprow_test
{

namespace
{

// Code 0 means the script wants the error object left as it was, so an earlier error stays
// visible.
void LeaveError(uint32_t code, const char* message)
{
    if (code == 0)
        return;
    if (Zentro::IKeltoException* error = GetKeltoException())
        error->SetError(code, message, __LINE__, "scripted_host");
}

// Whether the description's query holds key with a negative value.
bool SwitchedOff(const std::string& description, const std::string& key)
{
    const size_t query = description.find('?');
    if (query == std::string::npos)
        return false;
    size_t at = query + 1;
    while (at < description.size())
    {
        size_t end = description.find('&', at);
        if (end == std::string::npos)
            end = description.size();
        const std::string pair = description.substr(at, end - at);
        const size_t eq = pair.find('=');
        // Comparing exactly the text before "=" against the whole key keeps longer or shorter
        // names from matching. The first pair with the key decides: "a?vstreamid=-1&vstreamid=0"
        // is switched off. Text that isn't a number reads as 0 and leaves the stream on.
        if (eq != std::string::npos && pair.compare(0, eq, key) == 0)
            return std::atoi(pair.c_str() + eq + 1) < 0;
        at = end + 1;
    }
    return false;
}

} // namespace

// Works on its own copy of the script. With both flags false, the script comes back unchanged.
SourceScript WithoutKinds(SourceScript script, bool drop_video, bool drop_audio)
{
    auto& events = script.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const ScriptEvent& e)
                                {
                                    return (drop_video && e.type == ScriptEvent::Type::Video) ||
                                           (drop_audio && e.type == ScriptEvent::Type::Audio);
                                }),
                 events.end());
    if (script.clip && (drop_video || drop_audio))
    {
        // Copying a script copies only the pointer to its clip, so the clip is duplicated before
        // it is changed; editing it in place would also switch the stream off in the registered
        // script and for later opens.
        auto clip = std::make_shared<RegularClip>(*script.clip);
        clip->video = clip->video && !drop_video;
        clip->audio = clip->audio && !drop_audio;
        script.clip = clip;
    }
    if (drop_video)
        script.has_video = 0;
    if (drop_audio)
        script.has_audio = 0;
    return script;
}

void ScriptedHost::AddImporterForFile(const std::string& path, ImporterScript script)
{
    importers_by_file_[path] = std::move(script);
}

void ScriptedHost::AddImporterByName(const std::string& name, ImporterScript script)
{
    importers_by_name_[name] = std::move(script);
}

// Registering the same key again replaces the earlier script; the other Add methods and SetSetting
// do likewise.
void ScriptedHost::AddSource(const std::string& description_or_prefix, OpenScript script)
{
    sources_[description_or_prefix] = std::move(script);
}

void ScriptedHost::AddSource(const std::string& description_or_prefix, SourceScript source)
{
    OpenScript script;
    script.source = std::move(source);
    AddSource(description_or_prefix, std::move(script));
}

void ScriptedHost::AddObject(const std::string& name, ObjectScript script)
{
    objects_[name] = script;
}

void ScriptedHost::SetSetting(const std::string& name, const std::string& value)
{
    settings_[name] = value;
}

// Searches from the newest log backwards. The pointer is borrowed from objects and is valid only
// while that vector holds the log.
ObjectLog* ScriptedHost::LastObject(const std::string& name) const
{
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if ((*it)->name == name)
            return it->get();
    return nullptr;
}

const OpenScript* ScriptedHost::FindSource(const std::string& description) const
{
    auto exact = sources_.find(description);
    if (exact != sources_.end())
        return &exact->second;
    // Without a "?" the substring is the whole description, so this merely repeats the exact
    // lookup.
    auto by_path = sources_.find(description.substr(0, description.find('?')));
    if (by_path != sources_.end())
        return &by_path->second;
    const OpenScript* best = nullptr;
    size_t best_length = 0;
    for (const auto& entry : sources_)
    {
        // Two different prefixes of one description can't have equal length, so ">=" never has to
        // settle a tie. It matters for an empty key, which has length 0 and so serves as a
        // catch-all for descriptions nothing else matches.
        if (entry.first.size() >= best_length &&
            description.compare(0, entry.first.size(), entry.first) == 0)
        {
            best = &entry.second;
            best_length = entry.first.size();
        }
    }
    return best;
}

// Shared by both importer lookups. An unknown key adds no log to importers, so that vector holds
// entries only for importers really constructed.
Zentro::IAVImporter*
ScriptedHost::MakeImporter(const std::map<std::string, ImporterScript>& scripts,
                           const std::string& key)
{
    auto it = scripts.find(key);
    if (it == scripts.end())
    {
        LeaveError(unknown_importer_code, "no importer for this file");
        return nullptr;
    }
    auto log = std::make_shared<ImporterLog>();
    importers.push_back(log);
    return new ScriptedImporter(it->second, log);
}

Zentro::IAVImporter* ScriptedHost::CreateImporterByName(const char* name)
{
    const std::string key = name ? name : "";
    importer_by_name_calls.push_back(key);
    return MakeImporter(importers_by_name_, key);
}

// Unlike creation by name, which leaves opening to the caller, this opens the file before
// returning.
Zentro::IAVImporter* ScriptedHost::CreateImporterByFile(const char* path)
{
    const std::string key = path ? path : "";
    importer_by_file_calls.push_back(key);
    Zentro::IAVImporter* importer = MakeImporter(importers_by_file_, key);
    // The host hands the importer out already holding the file open.
    if (importer && !importer->Open(path))
    {
        // The importer is given up here because the caller never sees it; its log stays in
        // importers and shows one open and one release.
        importer->Release();
        return nullptr;
    }
    return importer;
}

// When the open fails, the output parameters are left unwritten and the recorded call keeps ids of
// -1 and a null log.
Zentro::IAVSource* ScriptedHost::OpenSource(const char* description, const char* importer,
                                            int32_t* first, int32_t* video_id, int32_t* audio_id,
                                            Zentro::AVMovieInfo** movie)
{
    OpenSourceCall call;
    call.description = description ? description : "";
    call.importer = importer ? importer : "";
    call.movie_requested = movie != nullptr;
    const OpenScript* script = FindSource(call.description);
    if (!script || script->fails)
    {
        LeaveError(script ? script->fail_code : unknown_source_code,
                   script ? script->fail_message.c_str() : "unknown source");
        open_calls.push_back(call);
        return nullptr;
    }
    const bool video_off = SwitchedOff(call.description, "vstreamid");
    const bool audio_off = SwitchedOff(call.description, "astreamid");
    // Streams are dropped before the ids are chosen, so a switched-off kind is missing from both
    // the reported ids and the delivered events.
    SourceScript source = WithoutKinds(script->source, video_off, audio_off);
    call.video_id = source.HasVideo() ? script->video_id : -1;
    call.audio_id = source.HasAudio() ? script->audio_id : -1;
    call.log = std::make_shared<SourceLog>();
    call.log->description = call.description;
    ScriptedSource* opened = ScriptedSource::CreateOwnedByReleaser(std::move(source), call.log);
    // Receives the number of reported streams, not an index: ids 0 and 1 give 2, and switching
    // video off gives 1. A negative scripted id isn't counted.
    if (first)
        *first = (call.video_id >= 0 ? 1 : 0) + (call.audio_id >= 0 ? 1 : 0);
    if (video_id)
        *video_id = call.video_id;
    if (audio_id)
        *audio_id = call.audio_id;
    if (movie)
        *movie = opened->MovieInfo(call.video_id, call.audio_id);
    open_calls.push_back(call);
    return opened;
}

Zentro::IAVVideoObject* ScriptedHost::CreateObject(const char* name)
{
    const std::string key = name ? name : "";
    object_calls.push_back(key);
    auto it = objects_.find(key);
    // An unknown name gives null without recording an error.
    if (it == objects_.end())
        return nullptr;
    auto log = std::make_shared<ObjectLog>();
    objects.push_back(log);
    return new ScriptedVideoObject(key, it->second, log);
}

// Supports a two-step query: with a null buffer it reports the size needed, including the
// terminator, and with a buffer it copies the text. For "abc" the first step reports 4.
bool ScriptedHost::GetSetting(const char* name, char* buffer, uint32_t* length)
{
    const std::string key = name ? name : "";
    setting_calls.push_back(key);
    auto it = settings_.find(key);
    if (it == settings_.end())
    {
        if (length && !buffer)
            *length = 0;
        return false;
    }
    const uint32_t needed = static_cast<uint32_t>(it->second.size() + 1);
    if (!length)
        return true;
    if (!buffer)
    {
        *length = needed;
        return true;
    }
    // Must come before the copy, because *length - 1 would wrap around for a length of 0.
    if (*length == 0)
        return true;
    // A short buffer gets truncated but terminated text: length 3 for "abc" yields "ab". The call
    // still returns true and *length isn't updated, so the caller can't detect the cut from the
    // result.
    const uint32_t n = std::min(*length - 1, needed - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return true;
}

} // namespace cliprow_test
