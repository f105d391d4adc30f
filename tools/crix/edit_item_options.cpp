#include "tools/crix/edit_item_options.h"

#include "tools/crix/crix_error.h"
#include "tools/crix/edit_check.h"
#include "tools/crix/frame_feature_probe.h"
#include "tools/crix/option_parser.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

// "START..END" with END "end" or -1 meaning to the end of the source.
void ParseRange(const std::string& text, const std::string& what, uint32_t* start, uint32_t* end)
{
    int64_t first = 0;
    int64_t last = 0;
    ParseTimeRange(text, what, true, &first, &last);
    if (first < 0 || first > 0x7FFFFFFF || last < -1 || last > 0x7FFFFFFF)
        throw UsageError(what + ": '" + text + "' is out of range");
    if (last != -1 && last < first)
        throw UsageError(what + ": the end of '" + text + "' is before its start");
    *start = static_cast<uint32_t>(first);
    *end = static_cast<uint32_t>(last);
}

void ParseMargins(const std::string& text, const std::string& what, uint16_t margins[4])
{
    std::vector<int64_t> values = ParseIntList(text, ',', 4, what);
    for (size_t i = 0; i < 4; ++i)
    {
        if (values[i] < 0 || values[i] > 65535)
            throw UsageError(what + ": " + std::to_string(values[i]) + " is not a margin");
        margins[i] = static_cast<uint16_t>(values[i]);
    }
}

} // namespace

void AddItemOptions(OptionParser& parser)
{
    parser.Add("trim", "START..END",
               "used part of the source (END 'end' or -1: to its end); times are 1500 (ms), "
               "1500ms, 1.5s or [HH:]MM:SS[.mmm]");
    parser.Add("feature", "START:END", "fingerprints of the first and last frame (0: none)");
    parser.Add("accurate", "", "measure the fingerprints at the trim points (frame-accurate)");
    parser.Add("crop", "L,T,R,B", "margins cut from the picture");
    parser.Add("pad", "L,T,R,B", "borders added around the picture");
    parser.Add("fade", "IN..OUT", "audio fade-in and fade-out lengths (times)");
    parser.Add("volume", "FACTOR", "audio volume factor (1.0 unchanged)");
    parser.Add("deinterlace", "N", "deinterlace the video (non-zero: on)");
    parser.Add("subtitles", "PATH", "subtitle file drawn over the clip (must exist)");
    parser.Add("replace-audio", "SOURCE", "audio track replacing this clip's audio");
    parser.Add("replace-audio-importer", "NAME", "host importer for --replace-audio");
    parser.Add("replace-audio-loop", "", "repeat the replacement audio when it is shorter");
    parser.Add("replace-audio-trim", "START..END", "used part of the replacement audio");
}

void ApplyItemOptions(const OptionParser& parser, HostSession& session,
                      Zentro::ICliprowTimeLine* timeline, int32_t index)
{
    const std::string context = "item " + std::to_string(index);
    Zentro::TimeLineItemDesc desc{};
    RequireEdit(timeline->GetItemDesc(index, &desc), context);
    const std::string source = desc.source ? desc.source : "";
    const std::string importer = desc.source_importer ? desc.source_importer : "";

    if (parser.Has("feature") && parser.Has("accurate"))
        throw UsageError("--feature and --accurate exclude each other");
    if (parser.Has("trim") || parser.Has("feature") || parser.Has("accurate"))
    {
        uint32_t trim_start = desc.trim_start;
        uint32_t trim_end = desc.trim_end;
        if (parser.Has("trim"))
            ParseRange(parser.GetString("trim"), "--trim", &trim_start, &trim_end);
        uint32_t start_feature = 0;
        uint32_t end_feature = 0;
        if (parser.Has("feature"))
        {
            std::vector<int64_t> features =
                ParseIntList(parser.GetString("feature"), ':', 2, "--feature");
            start_feature = static_cast<uint32_t>(features[0]);
            end_feature = static_cast<uint32_t>(features[1]);
        }
        if (parser.Has("accurate"))
        {
            FrameFeatureProbe probe(session, source, importer);
            start_feature = static_cast<uint32_t>(probe.At(trim_start).feature);
            if (trim_end != 0xFFFFFFFFu)
                end_feature = static_cast<uint32_t>(probe.At(trim_end).feature);
        }
        RequireEdit(timeline->SetItemTrim(index, trim_start, trim_end, start_feature, end_feature),
                    context);
    }
    if (parser.Has("crop"))
    {
        uint16_t m[4];
        ParseMargins(parser.GetString("crop"), "--crop", m);
        RequireEdit(timeline->SetItemCrop(index, m[0], m[1], m[2], m[3]), context);
    }
    if (parser.Has("pad"))
    {
        uint16_t m[4];
        ParseMargins(parser.GetString("pad"), "--pad", m);
        RequireEdit(timeline->SetItemPad(index, m[0], m[1], m[2], m[3]), context);
    }
    if (parser.Has("fade"))
    {
        std::vector<int64_t> fade(2);
        ParseTimeRange(parser.GetString("fade"), "--fade", false, &fade[0], &fade[1]);
        if (fade[0] < 0 || fade[1] < 0 || fade[0] > 0x7FFFFFFF || fade[1] > 0x7FFFFFFF)
            throw UsageError("--fade: lengths must be between 0 and 2147483647 ms");
        RequireEdit(timeline->SetItemAudioFade(index, static_cast<int32_t>(fade[0]),
                                               static_cast<int32_t>(fade[1])),
                    context);
    }
    if (parser.Has("volume"))
    {
        const double volume = parser.GetDouble("volume", 1.0);
        if (volume < 0.0)
            throw UsageError("--volume: must not be negative");
        RequireEdit(timeline->SetItemSoundScale(index, volume), context);
    }
    if (parser.Has("deinterlace"))
        RequireEdit(timeline->SetItemDeinterlace(
                        index, static_cast<int32_t>(parser.GetInt("deinterlace", 0))),
                    context);
    if (parser.Has("subtitles"))
    {
        const std::string path = parser.GetString("subtitles");
        // The timeline only logs why it refuses a path; say it here.
        if (!timeline->SetItemSubtitlePath(index, path.c_str()))
            throw CommandError(Zentro::kErrHostOpenFailed,
                               "cannot find subtitle by path:" + path + " (" + context + ")");
    }
    if (parser.Has("replace-audio"))
        RequireEdit(
            timeline->SetItemReplaceAudio(index, parser.GetString("replace-audio").c_str(),
                                          parser.GetString("replace-audio-importer").c_str(),
                                          parser.Has("replace-audio-loop") ? 1 : 0),
            context);
    if (parser.Has("replace-audio-trim"))
    {
        uint32_t start = 0;
        uint32_t end = 0;
        ParseRange(parser.GetString("replace-audio-trim"), "--replace-audio-trim", &start, &end);
        RequireEdit(timeline->SetItemReplaceAudioTrim(index, static_cast<int32_t>(start),
                                                      static_cast<int32_t>(end)),
                    context);
    }
}

} // namespace Crix
