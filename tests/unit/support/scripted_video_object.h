// ScriptedVideoObject: a host processing object made by CreateObject (a video effect, or the
// watermark compositor with its "IAVComposite" and "IAVCompositeClipEffect" views), recording
// every call. Apply returns a copy of the frame marked with the object's name; ApplyInPlace
// marks the frame itself (ScriptedVideoFrame::marks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "unit/support/scripted_video_frame.h"
#include "zentro/host.h"

namespace cliprow_test
{

struct ObjectScript
{
    int32_t kind = 2;                 // GetKind: 2 video effect, 1 compositor
    bool compositor = false;          // answers "IAVComposite" and "IAVCompositeClipEffect"
    bool add_watermark_fails = false; // AddWatermark gives -1
    bool add_effect_fails = false;    // AddEffect gives -1
    bool apply_fails = false;         // Apply gives null
};

struct ApplyCall
{
    Zentro::PlacementBlock block = {};
    int32_t time_ms = 0;
    int32_t frame_time = 0; // GetTime of the frame passed in
    bool in_place = false;
};

struct WatermarkCall
{
    std::string source;
    Zentro::WatermarkDesc desc = {};
};

struct EffectCall
{
    int32_t watermark = 0;
    std::string name;
    int32_t start = 0;
    int32_t duration = 0;
};

struct EffectParamCall
{
    int32_t watermark = 0;
    int32_t effect = 0;
    std::string name;
    std::string value;
};

struct ObjectLog
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> params; // SetParam on the object itself
    std::vector<int32_t> positions;                          // SetPosition
    std::vector<ApplyCall> applies;
    std::vector<std::string> queried;
    std::vector<WatermarkCall> watermarks;              // AddWatermark
    std::vector<std::pair<int32_t, std::string>> texts; // SetText per watermark index
    std::vector<EffectCall> effects;                    // AddEffect
    std::vector<EffectParamCall> effect_params;         // SetParam on effect parameter objects
    uint32_t releases = 0;
    bool destroyed = false;
};

class ScriptedVideoObject : public Zentro::IAVVideoObject,
                            public Zentro::IAVComposite,
                            public Zentro::IAVCompositeClipEffect
{
public:
    ScriptedVideoObject(std::string name, ObjectScript script, std::shared_ptr<ObjectLog> log);
    ScriptedVideoObject(const ScriptedVideoObject&) = delete;
    ScriptedVideoObject& operator=(const ScriptedVideoObject&) = delete;
    virtual ~ScriptedVideoObject();

    // IAVVideoObject
    void* QueryInterface(const char* name) override;
    void Release() override; // deletes the object
    void Reserved2() override {}
    int32_t GetKind() override { return script_.kind; }
    void Reserved4() override {}
    void SetParam(const char* name, const char* value) override;
    void Reserved6() override {}
    void Reserved7() override {}
    void SetPosition(int32_t ms) override { log_->positions.push_back(ms); }
    void Reserved9() override {}
    Zentro::IRawVideoFrame* Apply(const Zentro::PlacementBlock* block, int32_t time_ms,
                                  Zentro::IRawVideoFrame* frame) override;
    void ApplyInPlace(const Zentro::PlacementBlock* block, int32_t time_ms,
                      Zentro::IRawVideoFrame* frame) override;

    // IAVComposite
    int32_t AddWatermark(const char* source, const Zentro::WatermarkDesc* desc) override;
    void Reserved1() override {}
    void Reserved3() override {}
    void Reserved5() override {}
    void Reserved8() override {}
    Zentro::IAVVideoObject* GetWatermarkObject(int32_t index) override;

    // IAVCompositeClipEffect
    void Reserved0() override {}
    int32_t AddEffect(int32_t watermark, const char* name, int32_t start,
                      int32_t duration) override;
    Zentro::IAVVideoObject* GetEffectParams(int32_t watermark, int32_t effect) override;

    const ObjectLog& log() const { return *log_; }

private:
    class Part; // watermark objects and effect parameter objects owned by the compositor

    void RecordApply(const Zentro::PlacementBlock* block, int32_t time_ms,
                     Zentro::IRawVideoFrame* frame, bool in_place);

    std::string name_;
    ObjectScript script_;
    std::shared_ptr<ObjectLog> log_;
    std::unique_ptr<ScriptedVideoFrame> output_;
    std::vector<std::unique_ptr<Part>> watermark_objects_;
    std::vector<std::unique_ptr<Part>> param_objects_;
};

} // namespace cliprow_test
