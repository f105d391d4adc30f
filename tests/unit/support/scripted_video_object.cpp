/*
 * Imitates a host video object, either a plain effect or a compositor with watermarks, and writes
 * the arguments it is given to a shared log. Pixels are not altered: Apply returns a marked copy
 * and ApplyInPlace marks the caller's frame, so the order of processing can be read from a frame's
 * marks. On a compositor AddWatermark comes first; its index serves GetWatermarkObject and
 * AddEffect, whose own index serves GetEffectParams. Those indices lead to Part objects that the
 * compositor owns and that write to the same log.
 */
#include "unit/support/scripted_video_object.h"

#include <cstring>

#include "unit/support/live_objects.h"

namespace cliprow_test
{

// A watermark's object (answers "ISimpleHTMLRender" and "ISimpleSubtitleRender") or an effect's
// parameter object (kind 0, SetParam recorded).
class ScriptedVideoObject::Part final : public Zentro::IAVVideoObject,
                                        public Zentro::ISimpleHTMLRender,
                                        public Zentro::ISimpleSubtitleRender
{
public:
    // An effect of -1 marks a watermark's own object; the indices label the entries it logs.
    Part(std::shared_ptr<ObjectLog> log, int32_t watermark, int32_t effect)
        : log_(std::move(log)), watermark_(watermark), effect_(effect)
    {
    }

    void* QueryInterface(const char* name) override
    {
        if (!name)
            return nullptr;
        // Each base interface has its own address inside the object, so the cast must choose the
        // one asked for before the pointer becomes void*.
        if (std::strcmp(name, "ISimpleHTMLRender") == 0)
            return static_cast<Zentro::ISimpleHTMLRender*>(this);
        if (std::strcmp(name, "ISimpleSubtitleRender") == 0)
            return static_cast<Zentro::ISimpleSubtitleRender*>(this);
        return nullptr;
    }
    // Owned by the compositor: releasing it would be the caller's mistake.
    void Release() override { ++Live().owned_frame_releases; }
    void Reserved2() override {}
    int32_t GetKind() override { return 0; }
    void Reserved4() override {}
    void SetParam(const char* name, const char* value) override
    {
        // Null texts are stored as empty ones, since a std::string cannot be built from a null
        // pointer.
        log_->effect_params.push_back({watermark_, effect_, name ? name : "", value ? value : ""});
    }
    void Reserved6() override {}
    void Reserved7() override {}
    void SetPosition(int32_t) override {}
    void Reserved9() override {}
    Zentro::IRawVideoFrame* Apply(const Zentro::PlacementBlock*, int32_t,
                                  Zentro::IRawVideoFrame*) override
    {
        return nullptr;
    }
    void ApplyInPlace(const Zentro::PlacementBlock*, int32_t, Zentro::IRawVideoFrame*) override {}
    void SetText(const char* text) override
    {
        log_->texts.emplace_back(watermark_, text ? text : "");
    }
    void SetOffset(int32_t) override {}

private:
    std::shared_ptr<ObjectLog> log_;
    int32_t watermark_;
    int32_t effect_;
};

ScriptedVideoObject::ScriptedVideoObject(std::string name, ObjectScript script,
                                         std::shared_ptr<ObjectLog> log)
    : name_(std::move(name)), script_(script),
      log_(log ? std::move(log) : std::make_shared<ObjectLog>())
{
    // Copied from the member, because the parameter has already been moved from.
    log_->name = name_;
    ++Live().objects;
}

// The parts and the last Apply output are owned here, so pointers to them end with this object.
ScriptedVideoObject::~ScriptedVideoObject()
{
    log_->destroyed = true;
    --Live().objects;
}

void* ScriptedVideoObject::QueryInterface(const char* name)
{
    if (!name)
        return nullptr;
    log_->queried.emplace_back(name);
    // Without the compositor flag each name gets null, though it is still logged.
    if (script_.compositor && std::strcmp(name, "IAVComposite") == 0)
        return static_cast<Zentro::IAVComposite*>(this);
    if (script_.compositor && std::strcmp(name, "IAVCompositeClipEffect") == 0)
        return static_cast<Zentro::IAVCompositeClipEffect*>(this);
    return nullptr;
}

// Always deletes, so an object that will be released must have been created with new. The count is
// raised first, while log_ still exists.
void ScriptedVideoObject::Release()
{
    ++log_->releases;
    delete this;
}

void ScriptedVideoObject::SetParam(const char* name, const char* value)
{
    log_->params.emplace_back(name ? name : "", value ? value : "");
}

// Keeps the block by value, so the entry does not depend on the caller's block staying alive. A
// null block leaves the entry's default, and a null frame is logged with kNoFrameTime.
void ScriptedVideoObject::RecordApply(const Zentro::PlacementBlock* block, int32_t time_ms,
                                      Zentro::IRawVideoFrame* frame, bool in_place)
{
    ApplyCall call;
    if (block)
        call.block = *block;
    call.time_ms = time_ms;
    call.frame_time = frame ? frame->GetTime() : Zentro::kNoFrameTime;
    call.in_place = in_place;
    log_->applies.push_back(call);
}

Zentro::IRawVideoFrame* ScriptedVideoObject::Apply(const Zentro::PlacementBlock* block,
                                                   int32_t time_ms, Zentro::IRawVideoFrame* frame)
{
    // Logged before the checks, so a call that returns null still shows up.
    RecordApply(block, time_ms, frame, false);
    ScriptedVideoFrame* input = ScriptedVideoFrame::From(frame);
    if (script_.apply_fails || !input)
        return nullptr;
    // The copy is finished before the old output is freed, so the previous result may itself be
    // passed in as the input. The new one stays owned by this object and lasts until the next
    // successful Apply.
    output_ = std::make_unique<ScriptedVideoFrame>(*input, ScriptedVideoFrame::Owner::Source);
    output_->AddMark(name_);
    return output_.get();
}

void ScriptedVideoObject::ApplyInPlace(const Zentro::PlacementBlock* block, int32_t time_ms,
                                       Zentro::IRawVideoFrame* frame)
{
    RecordApply(block, time_ms, frame, true);
    // A null or non-scripted frame is logged but gets no mark; apply_fails plays no part here.
    if (ScriptedVideoFrame* input = ScriptedVideoFrame::From(frame))
        input->AddMark(name_);
}

int32_t ScriptedVideoObject::AddWatermark(const char* source, const Zentro::WatermarkDesc* desc)
{
    WatermarkCall call;
    call.source = source ? source : "";
    if (desc)
        call.desc = *desc;
    log_->watermarks.push_back(call);
    if (script_.add_watermark_fails)
        return -1;
    // The index is the count before adding: 0 for the first watermark, 1 for the second. Failed
    // calls are logged but use up no index.
    const int32_t index = static_cast<int32_t>(watermark_objects_.size());
    // Held through unique_ptr, so pointers already handed out stay valid as the list grows.
    watermark_objects_.push_back(std::make_unique<Part>(log_, index, -1));
    return index;
}

Zentro::IAVVideoObject* ScriptedVideoObject::GetWatermarkObject(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= watermark_objects_.size())
        return nullptr;
    return watermark_objects_[static_cast<size_t>(index)].get();
}

int32_t ScriptedVideoObject::AddEffect(int32_t watermark, const char* name, int32_t start,
                                       int32_t duration)
{
    log_->effects.push_back({watermark, name ? name : "", start, duration});
    if (script_.add_effect_fails || watermark < 0 ||
        static_cast<size_t>(watermark) >= watermark_objects_.size())
        return -1;
    // Effects are numbered across all watermarks: one on watermark 0 and then one on watermark 1
    // get 0 and 1.
    const int32_t effect = static_cast<int32_t>(param_objects_.size());
    param_objects_.push_back(std::make_unique<Part>(log_, watermark, effect));
    return effect;
}

Zentro::IAVVideoObject* ScriptedVideoObject::GetEffectParams(int32_t watermark, int32_t effect)
{
    // The effect index alone picks the object, as no two watermarks share one.
    if (effect < 0 || static_cast<size_t>(effect) >= param_objects_.size())
        return nullptr;
    return param_objects_[static_cast<size_t>(effect)].get();
}

} // namespace cliprow_test
