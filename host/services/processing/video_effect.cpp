/*
 * Common machinery of the video effects: it parses text parameters, works out the elapsed time and
 * runs the derived effect on a frame. SetParam and ParamProblem both go through Take, which
 * handles "start" and "duration" itself and leaves other names to TakeParam. Apply and
 * ApplyInPlace both go through Run, which calls Process only when the effect would change
 * something at that moment.
 */
#include "host/services/processing/video_effect.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace HostServices
{

bool CVideoEffect::ParseDouble(const std::string& text, double* value)
{
    // Needed because strtod on an empty text returns 0 with end at the terminator, which would
    // pass the checks below as a valid zero.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would make a good
    // number look bad.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be used, so "12px" is refused; "inf" and "nan" do parse and are caught
    // by isfinite.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void* CVideoEffect::QueryInterface(const char* name)
{
    Zentro::SetHostError(Zentro::kErrNotImplemented,
                         std::string("No the interface=") + (name ? name : "(null)"),
                         name_.c_str());
    return nullptr;
}

void CVideoEffect::SetParam(const char* name, const char* value)
{
    Zentro::HostGuardedVoid(name_.c_str(),
                            [&]()
                            {
                                if (!name || !value)
                                    Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
                                const std::string key = name, text = value;
                                // A refused parameter is only logged; it does not raise a host
                                // error.
                                if (!Take(key, text))
                                {
                                    const std::string message =
                                        "effect " + name_ + ": parameter " + key + "=\"" + text +
                                        "\" is not used: " + RefusalReason(key, text);
                                    GetKeltoLogger()->Log(3, name_.c_str(), message.c_str(), 0, 0);
                                }
                            });
}

bool CVideoEffect::Take(const std::string& key, const std::string& text)
{
    bool taken = false;
    double number = 0;
    if (key == "duration" || key == "start")
    {
        taken = ParseDouble(text, &number);
        // Any negative duration is stored as -1, and fractions are cut off: "1500.7" gives 1500.
        if (taken && key == "duration")
            duration_ms_ = number < 0 ? -1 : int64_t(number);
        else if (taken)
        {
            // A separate flag, because a start of 0 is valid and differs from no start at all.
            has_start_ = true;
            start_ms_ = int64_t(number);
        }
    }
    else
        taken = TakeParam(key, text);
    if (taken)
        params_[key] = text;
    return taken;
}

std::string CVideoEffect::RefusalReason(const std::string& key, const std::string& text) const
{
    // Handled first because these two are not part of Rules().
    if (key == "duration" || key == "start")
        return key + " takes a time in ms, not \"" + text + "\"";
    std::string names;
    // A name found in the rules means the value was wrong. Otherwise the loop has gathered the
    // known names for the message: for brightness, "gamma" ends in "(it takes value, start and
    // duration)".
    for (const ParamRule& rule : Rules())
    {
        if (key == rule.name)
            return key + " takes " + rule.values + ", not \"" + text + "\"";
        names += std::string(rule.name) + ", ";
    }
    return name_ + " has no parameter \"" + key + "\" (it takes " + names + "start and duration)";
}

// This is not a dry run: an empty result means the value has been taken and is now in force.
std::string CVideoEffect::ParamProblem(const std::string& name, const std::string& value)
{
    try
    {
        return Take(name, value) ? std::string() : RefusalReason(name, value);
    }
    catch (const Zentro::CHostError& error)
    {
        return error.what(); // the lavfi gate's reason
    }
}

int64_t CVideoEffect::ElapsedMs(int32_t time_ms, Zentro::IRawVideoFrame* frame) const
{
    int64_t t = time_ms;
    if (time_ms == Zentro::kNoFrameTime)
        t = frame->GetTime() != Zentro::kNoFrameTime ? frame->GetTime() : position_ms_;
    // With start 2000, time 5000 gives 3000 and time 1500 gives -500, so Process and IsIdentityAt
    // can receive negative times.
    return has_start_ ? t - start_ms_ : t;
}

void CVideoEffect::Run(int32_t time_ms, Zentro::IRawVideoFrame* frame)
{
    const int64_t elapsed = ElapsedMs(time_ms, frame);
    // Tested before mapping, so an effect that changes nothing also succeeds on pixel formats that
    // Map refuses.
    if (IsIdentityAt(elapsed))
        return;
    Tevlin::CFramePlanes planes;
    if (!planes.Map(frame))
        Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                               "effect %s: pixel format %d is not handled", name_.c_str(),
                               frame->GetPixelFormat());
    Process(planes, frame, elapsed);
}

Zentro::IRawVideoFrame* CVideoEffect::Apply(const Zentro::PlacementBlock*, int32_t time_ms,
                                            Zentro::IRawVideoFrame* frame)
{
    return Zentro::HostGuarded<Zentro::IRawVideoFrame*>(
        nullptr, name_.c_str(),
        [&]()
        {
            if (!frame)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            // The copy is made even when Run then finds nothing to change, so the caller gets the
            // effect's own frame either way.
            Zentro::IRawVideoFrame* out = result_.CopyOf(frame);
            Run(time_ms, out);
            return out;
        });
}

void CVideoEffect::ApplyInPlace(const Zentro::PlacementBlock*, int32_t time_ms,
                                Zentro::IRawVideoFrame* frame)
{
    Zentro::HostGuardedVoid(name_.c_str(),
                            [&]()
                            {
                                if (!frame)
                                    Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
                                // Tested ahead of Run, so a read-only frame is an error even for
                                // an effect that would change nothing.
                                if (!frame->IsWritable())
                                    Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                                                           "effect %s: frame is not writable",
                                                           name_.c_str());
                                Run(time_ms, frame);
                            });
}

} // namespace HostServices
