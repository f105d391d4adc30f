/*
 * Plays a scripted list of events through importer and source objects and logs the calls made on
 * them. ExtHost finds a script by path or name and gives the importer its own copy;
 * CreateSourceExt passes that on to a clip, whose ReadFrame hands out one event per call.
 * Importers and clips delete themselves in Release, while their logs are shared pointers reachable
 * from ext_importers, so a test can still check them afterwards. The Live() counters go up and
 * down with each object's lifetime.
 */
#include "unit/composite/ext_clip_double.h"

#include <cstring>

namespace cliprow_test
{

namespace
{

// Release does nothing because the clip owns the frame, which lives until the clip makes its next
// subtitle frame or is deleted.
class ExtSubtitleFrame final : public Zentro::IAVSubtitleFrame
{
public:
    explicit ExtSubtitleFrame(int32_t time) : time_(time) {}
    void Release() override {}
    const char* GetText() override { return "cue"; }
    int32_t GetTime() override { return time_; }
    uint32_t GetDuration() override { return 500; }
    int32_t GetStreamId() override { return 2; }
    void SetTime(int32_t ms) override { time_ = ms; }

private:
    int32_t time_;
};

// Carries times but no payload: GetData reports size 0 and returns null. The clip owns it, so
// Release leaves it alone.
class ExtDataFrame final : public Zentro::IAVDataFrame
{
public:
    ExtDataFrame(int64_t start, int64_t end) : start_(start), end_(end) {}
    void Release() override {}
    int64_t GetStartTime() override { return start_; }
    int64_t GetEndTime() override { return end_; }
    const uint8_t* GetData(uint32_t* size) override
    {
        if (size)
            *size = 0;
        return nullptr;
    }
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void SetTimes(int64_t start, int64_t end) override
    {
        start_ = start;
        end_ = end;
    }

private:
    int64_t start_;
    int64_t end_;
};

// Keeps the latest frame of each type in its own pointer. A new frame destroys the previous one of
// that type, so a reader must be done with a frame before it reads on.
class ExtClip final : public Zentro::IAVSource, public Zentro::IAVSourceExt
{
public:
    ExtClip(const ExtImporterScript& script, std::shared_ptr<ExtClipLog> log)
        : script_(script), log_(std::move(log))
    {
        ++Live().sources;
    }
    ~ExtClip() { --Live().sources; }

    void* QueryInterface(const char* name) override
    {
        if (script_.answers_ext && name && std::strcmp(name, "avsourceextinterface") == 0)
            return static_cast<Zentro::IAVSourceExt*>(this);
        return nullptr;
    }
    void Release() override
    {
        // Logged before the delete, since log_ is a member and is gone afterwards.
        log_->released = true;
        delete this;
    }
    bool Seek(uint32_t ms) override
    {
        // Only records the request. next_ does not move, so reading goes on with the following
        // event whatever the target.
        log_->seeks.push_back(ms);
        return true;
    }
    bool IsSeekable() override { return true; }
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return script_.duration; }
    uint32_t GetPosition() override { return 0; }
    bool ReadFrame(Zentro::AVReadResult* result, int32_t, int32_t) override
    {
        // Counts failed reads too: playing two events to the end makes three reads.
        ++log_->reads;
        if (next_ >= script_.events.size())
            return false;
        const ExtEvent& e = script_.events[next_++];
        result->stream_index = e.stream;
        result->data_flag = e.data ? 1 : 0;
        result->kind = e.kind;
        if (e.data)
        {
            // Script times are in milliseconds, frame times in units of 1/10000 ms, so 40 becomes
            // 400000.
            data_ = std::make_unique<ExtDataFrame>(e.time_ms * 10000, e.end_ms * 10000);
            result->frame = static_cast<Zentro::IAVDataFrame*>(data_.get());
        }
        else if (e.kind == Zentro::kStreamVideo)
        {
            VideoFrameSpec frame_spec;
            frame_spec.time = static_cast<int32_t>(e.time_ms);
            // next_ has already advanced, so the feature is the event's position in the whole
            // script, counted from 1: video as first and third event gets 1 and 3.
            frame_spec.feature = static_cast<int32_t>(next_);
            video_ =
                std::make_unique<ScriptedVideoFrame>(frame_spec, ScriptedVideoFrame::Owner::Source);
            result->frame = static_cast<Zentro::IRawVideoFrame*>(video_.get());
        }
        else if (e.kind == Zentro::kStreamAudio)
        {
            AudioFrameSpec frame_spec;
            frame_spec.timestamp = e.time_ms * 10000;
            frame_spec.samples = 480;
            audio_ =
                std::make_unique<ScriptedAudioFrame>(frame_spec, ScriptedAudioFrame::Owner::Source);
            result->frame = static_cast<Zentro::IRawAudioFrame*>(audio_.get());
        }
        else
        {
            // Any kind other than video or audio, without the data flag, ends up here as a
            // subtitle.
            subtitle_ = std::make_unique<ExtSubtitleFrame>(static_cast<int32_t>(e.time_ms));
            result->frame = static_cast<Zentro::IAVSubtitleFrame*>(subtitle_.get());
        }
        return true;
    }
    // True as soon as the last event is handed out, before a read has failed, and from the start
    // for an empty script.
    bool IsEnd() override { return next_ >= script_.events.size(); }
    void GetStreams(uint32_t*, uint32_t*) override {}

    uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) override
    {
        // The first number tells the four query methods apart in the log, 0 to 3 in the order they
        // stand here. The answers are fixed or derived from the argument, such as 42 for value 2.
        log_->ext_calls.emplace_back(0u, static_cast<int32_t>(value));
        if (out)
            *out = 40 + static_cast<int32_t>(value);
        return 1;
    }
    bool GetSelectionKind(uint32_t value, int32_t* out) override
    {
        log_->ext_calls.emplace_back(1u, static_cast<int32_t>(value));
        *out = 2;
        return true;
    }
    bool GetSelectionPosition(uint32_t value, int32_t* out) override
    {
        log_->ext_calls.emplace_back(2u, static_cast<int32_t>(value));
        *out = 1234;
        return true;
    }
    uint32_t GetSelectionCount(uint32_t value, int32_t* out) override
    {
        log_->ext_calls.emplace_back(3u, static_cast<int32_t>(value));
        if (out)
            *out = 3;
        return 3;
    }

private:
    ExtImporterScript script_;
    std::shared_ptr<ExtClipLog> log_;
    size_t next_ = 0;
    std::unique_ptr<ScriptedVideoFrame> video_;
    std::unique_ptr<ScriptedAudioFrame> audio_;
    std::unique_ptr<ExtSubtitleFrame> subtitle_;
    std::unique_ptr<ExtDataFrame> data_;
};

class ExtImporter final : public Zentro::IAVImporter
{
public:
    ExtImporter(ExtImporterScript script, std::shared_ptr<ExtImporterLog> log)
        : script_(std::move(script)), log_(std::move(log))
    {
        info_.size = sizeof info_;
        // Points into the member's own string, not the moved-from parameter, so script_.name must
        // stay unchanged while the importer lives.
        info_.name = script_.name.c_str();
        ++Live().importers;
    }
    ~ExtImporter() { --Live().importers; }

    void* QueryInterface(const char*) override { return nullptr; }
    void Release() override
    {
        log_->released = true;
        delete this;
    }
    const Zentro::AVImporterInfo* GetImporterInfo() override { return &info_; }
    bool Open(const char* path) override
    {
        log_->opens.push_back(path ? path : "");
        return script_.open_succeeds;
    }
    bool OpenOther(void*) override { return false; }
    uint32_t GetMovieCount() override { return 1; }
    Zentro::AVMovieInfo* GetMovieInfo(uint32_t) override { return nullptr; }
    bool QueryFeature() override { return false; }
    Zentro::IAVSource* CreateSource(int32_t, int32_t, int32_t) override { return nullptr; }
    void* CreateCompressedSource(int32_t, int32_t, int32_t) override { return nullptr; }
    void Close() override { log_->closed = true; }
    Zentro::IAVSource* CreateSourceExt(int32_t movie_id,
                                       const Zentro::AVStreamSelection* selections,
                                       int32_t count) override
    {
        log_->movie_id = movie_id;
        // Copies the selections, so the log does not depend on the caller's array. A zero or
        // negative count is logged as an empty request.
        log_->requests.emplace_back(selections, selections + (count > 0 ? count : 0));
        // The request is already logged but no clip log is added, so clips can be shorter than
        // requests.
        if (script_.create_fails)
            return nullptr;
        auto clip_log = std::make_shared<ExtClipLog>();
        log_->clips.push_back(clip_log);
        // The clip copies the script, so it can outlive the importer, and every new source starts
        // at the first event.
        return new ExtClip(script_, clip_log);
    }

private:
    ExtImporterScript script_;
    std::shared_ptr<ExtImporterLog> log_;
    Zentro::AVImporterInfo info_ = {};
};

} // namespace

void ExtHost::AddExtImporterForFile(const std::string& path, ExtImporterScript script)
{
    // A second script for the same path replaces the first; importers already made keep their
    // copy.
    by_file_[path] = std::move(script);
}

void ExtHost::AddExtImporterByName(const std::string& name, ExtImporterScript script)
{
    by_name_[name] = std::move(script);
}

Zentro::IAVImporter* ExtHost::Make(const std::map<std::string, ExtImporterScript>& scripts,
                                   const std::string& key, bool open)
{
    auto it = scripts.find(key);
    // An unknown key gives null and leaves no entry in ext_importers.
    if (it == scripts.end())
        return nullptr;
    auto log = std::make_shared<ExtImporterLog>();
    ext_importers.push_back(log);
    auto* importer = new ExtImporter(it->second, log);
    // Importers made by file are opened here with the key as path, and returned whatever Open
    // answers; those made by name are left for the caller to open.
    if (open)
        importer->Open(key.c_str());
    return importer;
}

Zentro::IAVImporter* ExtHost::CreateImporterByName(const char* name)
{
    importer_by_name_calls.push_back(name ? name : "");
    return Make(by_name_, name ? name : "", false);
}

Zentro::IAVImporter* ExtHost::CreateImporterByFile(const char* path)
{
    // Recorded before the lookup, so calls that find no script are logged as well.
    importer_by_file_calls.push_back(path ? path : "");
    return Make(by_file_, path ? path : "", true);
}

} // namespace cliprow_test
