// Base of the video effects (kind 2). An effect is switched on by the pipeline only inside its
// window; the object draws whenever it is applied. Parameters arrive as text through SetParam
// ("duration" first, then the effect's own); a value that does not parse keeps the previous
// one and is logged.
//
// Time argument of Apply / ApplyInPlace: ms since the effect's start, or, when the "start"
// parameter is set, the clip time (the effect's elapsed time is then time - start); INT32_MIN
// takes the frame's own time. Apply returns a copy owned by the effect (valid until its next
// Apply or Release); ApplyInPlace changes the given writable frame. Both handle every
// pass-through pixel format; a configuration that changes nothing leaves the pixels bit-exact.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/overlay/frame_planes.h"
#include "host/services/processing/owned_frame.h"
#include "host/services/processing/video_object_base.h"

namespace HostServices
{

class CVideoEffect : public CVideoObjectBase
{
public:
    void* QueryInterface(const char* name) override;
    int32_t GetKind() override { return 2; }
    void SetParam(const char* name, const char* value) override;
    void SetPosition(int32_t ms) override { position_ms_ = ms; }
    Zentro::IRawVideoFrame* Apply(const Zentro::PlacementBlock* block, int32_t time_ms,
                                  Zentro::IRawVideoFrame* frame) override;
    void ApplyInPlace(const Zentro::PlacementBlock* block, int32_t time_ms,
                      Zentro::IRawVideoFrame* frame) override;

    const std::string& Name() const { return name_; }

    // Why the effect does not take value for its parameter name, empty when it does (and then
    // keeps it, as SetParam would): a name that is not one of its parameters, a value of the
    // wrong kind or outside the parameter's range, a lavfi graph the gate refuses.
    std::string ParamProblem(const std::string& name, const std::string& value);

protected:
    // One of the effect's own parameters and, for messages, the values it takes.
    struct ParamRule
    {
        const char* name;
        const char* values; // "an integer from 0 to 100"
    };
    // The effect's own parameters (besides "duration" and "start"); none by default.
    virtual std::vector<ParamRule> Rules() const { return {}; }

    explicit CVideoEffect(std::string name) : CVideoObjectBase(false), name_(std::move(name)) {}

    // Takes a parameter of the effect's own; false when the name is not one of them or the
    // value is not valid.
    virtual bool TakeParam(const std::string& name, const std::string& value) = 0;
    // Whether the effect would leave the picture unchanged at elapsed ms.
    virtual bool IsIdentityAt(int64_t elapsed_ms) const = 0;
    // Draws onto the mapped pixels of frame.
    virtual void Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame* frame,
                         int64_t elapsed_ms) = 0;

    // The "duration" parameter in ms (-1 when not given or negative: open-ended).
    int64_t DurationMs() const { return duration_ms_; }

    static bool ParseDouble(const std::string& text, double* value);

private:
    // Why a value TakeParam (or the start and duration parsing) did not take is not taken.
    std::string RefusalReason(const std::string& name, const std::string& value) const;
    // Takes "duration", "start" or a parameter of the effect's own; false when it does not.
    bool Take(const std::string& name, const std::string& value);
    int64_t ElapsedMs(int32_t time_ms, Zentro::IRawVideoFrame* frame) const;
    void Run(int32_t time_ms, Zentro::IRawVideoFrame* frame);

    std::string name_;
    std::map<std::string, std::string> params_;
    int64_t duration_ms_ = -1;
    bool has_start_ = false;
    int64_t start_ms_ = 0;
    int32_t position_ms_ = 0;
    COwnedFrame result_;
};

} // namespace HostServices
