// ScriptedSource: an IAVSource that plays back a SourceScript. ReadFrame honours the wanted
// kind: frames of other kinds wait, in order, until asked for; when the wanted kind has nothing
// left the read fails although frames of another kind still wait, as the reference host's
// source does when one stream ends before the other. Frames it delivers stay its own until its next
// ReadFrame, Seek or Release; readers keep Clone copies.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "unit/support/source_script.h"
#include "zentro/interfaces.h"

namespace cliprow_test
{

class ScriptedSource : public Zentro::IAVSource
{
public:
    // A source a test holds itself (on the stack or in a unique_ptr): Release only counts.
    explicit ScriptedSource(SourceScript script,
                            std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>());
    // A source handed to the plug-in as the host would: its Release deletes it.
    static ScriptedSource* CreateOwnedByReleaser(SourceScript script,
                                                 std::shared_ptr<SourceLog> log);
    ScriptedSource(const ScriptedSource&) = delete;
    ScriptedSource& operator=(const ScriptedSource&) = delete;
    virtual ~ScriptedSource();

    void* QueryInterface(const char* name) override;
    void Release() override;
    bool Seek(uint32_t ms) override;
    bool IsSeekable() override { return script_.seek != SourceScript::SeekRule::Fails; }
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return script_.Duration(); }
    uint32_t GetPosition() override;
    bool ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override;
    void GetStreams(uint32_t* has_video, uint32_t* has_audio) override;

    const SourceLog& log() const { return *log_; }
    std::shared_ptr<SourceLog> shared_log() const { return log_; }
    const SourceScript& script() const { return script_; }
    // The frame delivered last (null after a Seek or before any read).
    ScriptedVideoFrame* current_video() const { return video_.get(); }
    ScriptedAudioFrame* current_audio() const { return audio_.get(); }
    // The movie description handed out by the host's OpenSource (owned by the source).
    Zentro::AVMovieInfo* MovieInfo(int32_t video_id, int32_t audio_id);

private:
    class PropertyView : public Zentro::IAVSourcePropertySet
    {
    public:
        explicit PropertyView(ScriptedSource* owner) : owner_(owner) {}
        bool SetProperty(int32_t id, int32_t value) override;

    private:
        ScriptedSource* owner_;
    };
    class ExtView : public Zentro::IAVSourceExt
    {
    public:
        explicit ExtView(ScriptedSource* owner) : owner_(owner) {}
        uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) override;
        bool GetSelectionKind(uint32_t value, int32_t* out) override;
        bool GetSelectionPosition(uint32_t value, int32_t* out) override;
        uint32_t GetSelectionCount(uint32_t value, int32_t* out) override;

    private:
        ScriptedSource* owner_;
    };

    // The next event of the wanted kind (0: any), keeping others waiting in order; false when
    // none of that kind is left. Failure events are returned whatever the wanted kind.
    bool TakeEvent(int32_t wanted_kind, ScriptEvent* event);

    SourceScript script_;
    std::shared_ptr<SourceLog> log_;
    std::unique_ptr<EventCursor> cursor_;
    std::deque<ScriptEvent> waiting_;
    bool delete_on_release_ = false;
    bool ended_ = false;
    bool video_since_start_ = false;
    bool audio_since_start_ = false;
    bool any_video_ = false;
    bool any_audio_ = false;
    int32_t last_video_time_ = 0;
    int32_t last_audio_time_ = 0;
    int32_t last_frame_time_ = 0;
    int32_t asked_ = 0; // the last Seek's time
    std::unique_ptr<ScriptedVideoFrame> video_;
    std::unique_ptr<ScriptedAudioFrame> audio_;
    PropertyView property_view_{this};
    ExtView ext_view_{this};
    Zentro::AVMovieInfo movie_ = {};
};

} // namespace cliprow_test
