// Host objects that record their release in a shared log, to hang on timeline items as run-time
// attachments. Each deletes itself when released, so a double release shows up under ASan and
// a missing one as a leak.
#pragma once

#include <string>
#include <vector>

#include "unit/support/fake_zentro.h"
#include "zentro/host.h"

namespace cliprow_test
{

using ReleaseLog = std::vector<std::string>;

// A host object that logs its name and deletes itself when released.
template <typename Derived, typename Interface> class LoggedObject : public Interface
{
public:
    LoggedObject(ReleaseLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    void* QueryInterface(const char*) override { return nullptr; }
    void Release() override
    {
        log_->push_back(name_);
        delete static_cast<Derived*>(this);
    }

protected:
    ~LoggedObject() = default;

private:
    ReleaseLog* log_;
    std::string name_;
};

class LoggedSource final : public LoggedObject<LoggedSource, Zentro::IAVSource>
{
public:
    using LoggedObject::LoggedObject;
    bool Seek(uint32_t) override { return false; }
    bool IsSeekable() override { return false; }
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return 0; }
    uint32_t GetPosition() override { return 0; }
    bool ReadFrame(Zentro::AVReadResult*, int32_t, int32_t) override { return false; }
    bool IsEnd() override { return true; }
    void GetStreams(uint32_t*, uint32_t*) override {}
};

class LoggedVideoObject final : public LoggedObject<LoggedVideoObject, Zentro::IAVVideoObject>
{
public:
    using LoggedObject::LoggedObject;
    void Reserved2() override {}
    int32_t GetKind() override { return 2; }
    void Reserved4() override {}
    void SetParam(const char*, const char*) override {}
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
};

class LoggedCropPan final : public CropPanDouble
{
public:
    explicit LoggedCropPan(ReleaseLog* log) : log_(log) {}
    void Release() override
    {
        log_->push_back("crop_pan");
        delete this;
    }
    Zentro::IRawVideoFrame* Apply(Zentro::IRawVideoFrame*) override { return nullptr; }

private:
    ReleaseLog* log_;
};

// A clip reader that also remembers the follow-read flags it was given.
class LoggedReader final : public Zentro::ITrimedAVSource
{
public:
    LoggedReader(ReleaseLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    bool ReadFrame(Zentro::IRawVideoFrame**, Zentro::IRawAudioFrame**, int32_t*, int64_t*,
                   uint32_t) override
    {
        return false;
    }
    int32_t GetPosition() override { return 0; }
    void SetFollowReadRequest(bool flag) override { flags.push_back(flag); }
    void Destroy() override
    {
        log_->push_back(name_);
        delete this;
    }

    std::vector<bool> flags;

private:
    ReleaseLog* log_;
    std::string name_;
};

} // namespace cliprow_test
