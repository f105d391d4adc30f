// What crix tells about each item of a project: the item as the plug-in's own project reader
// makes it (settings, frame fingerprints, source properties found by its probe, play length),
// whether it is missing and why, and what it names that will be left out when it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/crix/host_session.h"
#include "tools/crix/project.h"

namespace Zentro
{
class CCliprowTimeLine;
}

namespace Crix
{

// Something of an item that will be left out when it plays: an effect the host does not
// have or an effect parameter it does not take, a watermark picture, subtitle file or
// replacement audio that is not there.
struct ItemProblem
{
    uint32_t code = 0;
    std::string message;
};

// A video effect of an item as the plug-in reads it.
struct EffectReport
{
    std::string name;
    int32_t start = 0;
    int32_t duration = -1; // ms; negative: to the clip's end (a watermark's: to its end)
    std::vector<std::pair<std::string, std::string>> params;
};

// The timeline's own replacement audio, which replaces every clip's sound in mode 0.
struct TimelineAudioReport
{
    std::string source; // as the project names it; empty: none
    std::string importer;
    bool loop = false;
    bool plays = false;  // mode 0 and the source opens: the items' own replacement audio waits
    uint32_t code = 0;   // why it does not play, when given and not playing
    std::string message; //
};

struct ItemReport
{
    int32_t index = 0;
    std::string source;        // as the project names it
    std::string opened_source; // as the plug-in opens it (relative paths from the project's)
    std::string source_importer;
    std::string replace_audio_source;
    bool replace_audio_loop = false;
    // Whether the item's own replacement audio plays: not when the timeline's replaces it (or
    // the timeline plays no replacement audio in its mode).
    bool replace_audio_plays = false;
    uint32_t trim_start = 0;
    int32_t trim_end = -1; // -1: to the end of the source
    uint32_t trim_start_feture = 0;
    uint32_t trim_end_feture = 0;
    uint32_t crop[4] = {0, 0, 0, 0}; // left, top, right, bottom
    uint32_t pad[4] = {0, 0, 0, 0};
    double sound_scale = 1.0;
    int32_t fade_in = 0;
    int32_t fade_out = 0;
    int32_t deinterlace = 0;
    std::string subtitle_path;
    std::vector<std::string> watermark_sources;               // as the project names them
    std::vector<std::string> watermark_texts;                 // in the same order
    std::vector<std::vector<EffectReport>> watermark_effects; // in the same order
    std::vector<EffectReport> effects;
    std::vector<ItemProblem> problems;
    uint32_t source_duration = 0; // ms, as given in the file or found by probing
    uint32_t play_duration = 0;   // ms on the timeline; 0 for a missing item
    uint32_t timeline_start = 0;  // ms where the item begins on the timeline
    bool missing = false;
    uint32_t missing_code = 0;   // why: the error object after re-opening the source
    std::string missing_message; //
};

// What is wrong with an effect of an item (watermark false) or of a watermark: an unknown
// name, or the parameters the host does not take, each message starting with `what`.
std::vector<ItemProblem> EffectProblems(HostSession& session, const std::string& what,
                                        const EffectReport& effect, bool watermark);
// Whether the host makes a video effect of that name, and whether a watermark takes an effect
// of that name.
bool IsVideoEffect(HostSession& session, const std::string& name);
bool IsWatermarkEffect(const std::string& name);

// Reads the project's file with the plug-in's own reader, in a timeline of its own through the
// session's host, so an item is missing exactly when the plug-in finds it missing. While it
// reads, the project is in the host's chain of nested projects, as when the host opens a
// project: an item that is the project itself, however spelt, is missing with the host's
// reason, and a project that leads back to it counts only what it plays without the loop.
class ItemExaminer
{
public:
    ItemExaminer(HostSession& session, Project& project);
    ~ItemExaminer();
    ItemExaminer(const ItemExaminer&) = delete;
    ItemExaminer& operator=(const ItemExaminer&) = delete;

    // Reads the project and gives one report per item, in timeline order. Throws CommandError
    // when the file no longer reads as a project.
    std::vector<ItemReport> Inspect();

    // The timeline's replacement audio as the project file names it (after Inspect).
    const std::string& TimelineReplaceAudio() const;
    // The same with whether it plays (after Inspect).
    const TimelineAudioReport& TimelineAudio() const { return timeline_audio_; }

    // A path the project names as the plug-in opens it (after Inspect): relative to the
    // project's directory, or to the working directory where only that file exists.
    std::string Opened(const std::string& stored) const;

    // Fills report's missing_code and missing_message by opening its source through the host:
    // the error object the failure leaves (kErrHostOpenFailed "cannot open the source" when it
    // leaves none), or opened_code and opened_message when the source does open.
    static void ExplainFromHost(const HostSession& session, uint32_t opened_code,
                                const char* opened_message, ItemReport& report);

private:
    void Read();
    ItemReport Report(int32_t index) const;
    void ExplainMissing(ItemReport& report) const;
    void FindProblems(ItemReport& report) const;
    void ExamineTimelineAudio();
    // Opens report's source through the host as the plug-in opens a clip. When it does not
    // open, fills missing_code and missing_message from the error object and returns false;
    // otherwise gives the streams the host chose (-1: none).
    static bool OpensThroughHost(const HostSession& session, ItemReport& report, int32_t* video_id,
                                 int32_t* audio_id);

    HostSession& session_;
    Project& project_;
    std::unique_ptr<Zentro::CCliprowTimeLine> timeline_;
    TimelineAudioReport timeline_audio_;
};

} // namespace Crix
