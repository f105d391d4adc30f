/*
 * Plays an importer from a script: it answers opens, describes movies and creates sources, noting
 * each request in a log shared with the test. The movie description lives in a single member that
 * is rebuilt for each query, while each source gets its own log, kept in the importer's log.
 * Release ends the importer's life, but the shared log survives it.
 */
#include "unit/support/scripted_importer.h"

#include <cstdlib>
#include <cstring>

#include "unit/support/live_objects.h"
#include "unit/support/scripted_source.h"
#include "zentro/kglobal.h"

namespace cliprow_test
{

namespace
{

// Returns a C-heap copy, or null for empty text. The copies become part of movie_, which is later
// handed to ResetMovieInfo.
char* HeapTextOrNull(const std::string& text)
{
    if (text.empty())
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

// The rate's denominator comes before its numerator in the argument list; swapping them compiles
// silently.
StreamScript StreamScript::Video(int32_t id, uint32_t width, uint32_t height, uint32_t rate_den,
                                 uint32_t rate_num, double duration)
{
    StreamScript s;
    s.kind = Zentro::kStreamVideo;
    s.id = id;
    s.codec = "h264";
    s.width = width;
    s.height = height;
    s.rate_den = rate_den;
    s.rate_num = rate_num;
    s.duration = duration;
    return s;
}

StreamScript StreamScript::Audio(int32_t id, uint32_t sample_rate, uint32_t channels,
                                 double duration)
{
    StreamScript s;
    s.kind = Zentro::kStreamAudio;
    s.id = id;
    s.codec = "aac";
    s.sample_rate = sample_rate;
    s.channels = channels;
    s.duration = duration;
    return s;
}

// A null log is replaced with a private one, so the other methods can use log_ without checking.
ScriptedImporter::ScriptedImporter(ImporterScript script, std::shared_ptr<ImporterLog> log)
    : script_(std::move(script)), log_(log ? std::move(log) : std::make_shared<ImporterLog>())
{
    info_.size = sizeof(Zentro::AVImporterInfo);
    // Points into script_'s own string, so it is valid only while the importer lives and the name
    // stays unchanged.
    info_.name = script_.name.c_str();
    ++Live().importers;
}

ScriptedImporter::~ScriptedImporter()
{
    Zentro::ResetMovieInfo(&movie_);
    log_->destroyed = true;
    --Live().importers;
}

// Deletes the importer, which must therefore have been created with new. The release is counted
// first, while log_ still exists.
void ScriptedImporter::Release()
{
    ++log_->releases;
    delete this;
}

// The path is logged before the result is decided, so failed opens are visible too. A failure with
// code 0 leaves the error object alone.
bool ScriptedImporter::Open(const char* path)
{
    log_->opens.emplace_back(path ? path : "");
    if (!script_.open_succeeds && script_.open_fail_code != 0)
    {
        if (Zentro::IKeltoException* error = GetKeltoException())
            error->SetError(script_.open_fail_code, "scripted open failure", __LINE__,
                            "scripted_importer");
    }
    return script_.open_succeeds;
}

// Each call resets and reuses movie_, even when the index is out of range, so data from an earlier
// call must not be used after the next one.
Zentro::AVMovieInfo* ScriptedImporter::GetMovieInfo(uint32_t index)
{
    log_->movie_info_indices.push_back(index);
    Zentro::ResetMovieInfo(&movie_);
    if (index >= script_.movies.size())
        return nullptr;
    const MovieScript& m = script_.movies[index];
    movie_.movie_id = m.movie_id;
    movie_.stream_count = static_cast<uint32_t>(m.streams.size());
    // Zeroed memory gives defined values to fields not filled below. A movie without streams still
    // asks for one element, since a zero-sized calloc may return null; stream_count remains 0.
    movie_.streams = static_cast<Zentro::AVStreamInfo*>(
        std::calloc(m.streams.empty() ? 1 : m.streams.size(), sizeof(Zentro::AVStreamInfo)));
    movie_.format_name = HeapTextOrNull(m.format);
    for (size_t i = 0; i < m.streams.size(); ++i)
    {
        const StreamScript& s = m.streams[i];
        Zentro::AVStreamInfo& out = movie_.streams[i];
        out.kind = s.kind;
        out.id = s.id;
        out.codec_name = HeapTextOrNull(s.codec);
        out.width = s.width;
        out.height = s.height;
        out.rate_den = s.rate_den;
        out.rate_num = s.rate_num;
        out.aspect = s.aspect;
        out.sample_rate = s.sample_rate;
        out.channels = s.channels;
        out.duration = s.duration;
    }
    return &movie_;
}

// The script's source is copied, so one importer can make several sources. A scripted failure
// returns null and adds no source log.
Zentro::IAVSource* ScriptedImporter::MakeSource()
{
    if (script_.create_source_fails)
        return nullptr;
    auto source_log = std::make_shared<SourceLog>();
    log_->sources.push_back(source_log);
    return ScriptedSource::CreateOwnedByReleaser(script_.source, source_log);
}

// The arguments don't affect the result; only the number of calls is logged.
Zentro::IAVSource* ScriptedImporter::CreateSource(int32_t a, int32_t b, int32_t c)
{
    ++log_->create_source_calls;
    return MakeSource();
}

Zentro::IAVSource* ScriptedImporter::CreateSourceExt(int32_t movie_id,
                                                     const Zentro::AVStreamSelection* selections,
                                                     int32_t count)
{
    ExtSourceRequest request;
    request.movie_id = movie_id;
    // A null selection list or a count of zero or less records an empty request. It is logged
    // before the source is made, so refused requests also appear.
    for (int32_t i = 0; selections && i < count; ++i)
        request.selections.push_back(selections[i]);
    log_->ext_requests.push_back(std::move(request));
    return MakeSource();
}

} // namespace cliprow_test
