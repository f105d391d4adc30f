// A nested project played as a clip.
#include "host/services/nested_project_source.h"

namespace HostServices
{

CNestedProjectSource::CNestedProjectSource(Zentro::IAVImporter* importer, Zentro::IAVSource* source,
                                           const FileIdentity& project, bool video_off,
                                           bool audio_off)
    : importer_(importer), source_(source), project_(project), video_off_(video_off),
      audio_off_(audio_off)
{
}

CNestedProjectSource::~CNestedProjectSource()
{
    source_->Release();
    if (importer_)
        importer_->Release();
}

bool CNestedProjectSource::Seek(uint32_t ms)
{
    const CProjectNestingScope scope(project_);
    return source_->Seek(ms);
}

void CNestedProjectSource::Release()
{
    delete this;
}

// Reads on until a frame of a kind still switched on arrives, or the source returns false. With
// video off, a run of video, video, audio reaches the caller as the audio frame alone. The scope
// spans the whole loop, as a single call may read the inner source many times.
bool CNestedProjectSource::ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind,
                                     int32_t extra)
{
    const CProjectNestingScope scope(project_);
    for (;;)
    {
        if (!source_->ReadFrame(result, wanted_kind, extra))
            return false;
        const bool dropped = (video_off_ && result->kind == Zentro::kStreamVideo) ||
                             (audio_off_ && result->kind == Zentro::kStreamAudio);
        if (!dropped)
            return true;
        Zentro::InitReadResult(result);
    }
}

void CNestedProjectSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    // The inner source gets the addresses of locals, so the caller may pass null for a flag it
    // does not want. A kind switched off reads 0 even when the project has it, matching what
    // ReadFrame delivers.
    uint32_t video = 0, audio = 0;
    source_->GetStreams(&video, &audio);
    if (has_video)
        *has_video = video_off_ ? 0 : video;
    if (has_audio)
        *has_audio = audio_off_ ? 0 : audio;
}

} // namespace HostServices
