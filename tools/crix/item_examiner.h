// What crix tells about each item of a project: the source and its settings as the editing
// interface reports them, the fields it does not report (frame fingerprints, source
// properties, subtitle file, effects, watermarks) from the project file, and whether the item
// is missing or plays without something it names. Source strings are read by the host's own
// parser (CSourceDescription), as the host reads them when it opens the clip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crix/host_session.h"
#include "tools/crix/project.h"

namespace Crix
{

// Something of an item that will be left out when it plays: an effect the host does not
// have, a watermark picture or subtitle file that is not there.
struct ItemProblem
{
    uint32_t code = 0;
    std::string message;
};

// A video effect of an item as the project gives it.
struct EffectReport
{
    std::string name;
    int32_t start = 0;
    int32_t duration = -1; // ms; -1: to the clip's end
    std::vector<std::pair<std::string, std::string>> params;
};

struct ItemReport
{
    int32_t index = 0;
    std::string source;        // as the project names it
    std::string opened_source; // as the plug-in opens it (relative paths from the project's)
    std::string source_importer;
    std::string replace_audio_source;
    bool replace_audio_loop = false;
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
    int32_t effect_count = 0;
    int32_t watermark_count = 0;
    std::string subtitle_path;
    std::vector<std::string> watermark_sources; // as the project names them
    std::vector<std::string> watermark_texts;   // in the same order
    std::vector<EffectReport> effects;
    std::vector<ItemProblem> problems;
    uint32_t source_duration = 0;  // ms, as given in the file or found by probing
    uint64_t source_framerate = 0; // packed (denominator, numerator), likewise; 0 unknown
    uint32_t play_duration = 0;    // ms on the timeline; 0 for a missing item
    uint32_t timeline_start = 0;   // ms where the item begins on the timeline
    bool missing = false;
    uint32_t missing_code = 0;   // why: the error object after re-opening the source
    std::string missing_message; //
};

class ItemExaminer
{
public:
    ItemExaminer(HostSession& session, Project& project);

    // One report per item, in timeline order. Throws CommandError when the editing interface
    // refuses an index it reported.
    std::vector<ItemReport> Inspect();

    // The timeline's replacement audio as the project file names it (after Inspect).
    const std::string& TimelineReplaceAudio() const { return timeline_replace_audio_; }

    // A path the project names as the plug-in opens it: relative to the project's directory,
    // or to the working directory where only that file exists.
    std::string Opened(const std::string& stored) const;

    // Fills report's missing_code and missing_message by opening its source through the host:
    // the error object the failure leaves (kErrHostOpenFailed "cannot open the source" when it
    // leaves none), or opened_code and opened_message when the source does open.
    static void ExplainFromHost(const HostSession& session, uint32_t opened_code,
                                const char* opened_message, ItemReport& report);

private:
    struct FileFields;
    void ReadFileFields(std::vector<FileFields>& fields);
    void Probe(ItemReport& report, int32_t mode) const;
    void ExplainMissing(ItemReport& report) const;
    void FindProblems(ItemReport& report) const;

    HostSession& session_;
    Project& project_;
    std::string timeline_replace_audio_;
};

} // namespace Crix
