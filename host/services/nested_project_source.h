// CNestedProjectSource: a source of a nested .crix project. It keeps the importer alive for the
// movie description it handed out (when given one), drops the frames of a kind the source
// description switched off, and reads and seeks inside the thread's nesting chain (the calls
// that open the project's clips). Every other operation goes to the plug-in's source unchanged.
#pragma once

#include <cstdint>

#include "host/services/project_nesting.h"
#include "zentro/interfaces.h"

namespace HostServices
{

class CNestedProjectSource final : public Zentro::IAVSource
{
public:
    // Takes both (importer may be null); the source is released before the importer.
    CNestedProjectSource(Zentro::IAVImporter* importer, Zentro::IAVSource* source,
                         const FileIdentity& project, bool video_off, bool audio_off);
    ~CNestedProjectSource();

    void* QueryInterface(const char* name) override { return source_->QueryInterface(name); }
    void Release() override;
    bool Seek(uint32_t ms) override;
    bool IsSeekable() override { return source_->IsSeekable(); }
    bool QueryFeature() override { return source_->QueryFeature(); }
    uint32_t GetDuration() override { return source_->GetDuration(); }
    uint32_t GetPosition() override { return source_->GetPosition(); }
    bool ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override { return source_->IsEnd(); }
    void GetStreams(uint32_t* has_video, uint32_t* has_audio) override;

private:
    Zentro::IAVImporter* importer_;
    Zentro::IAVSource* source_;
    FileIdentity project_;
    bool video_off_;
    bool audio_off_;
};

} // namespace HostServices
