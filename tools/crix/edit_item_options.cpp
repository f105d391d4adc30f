/*
 * Adds the per-item options to a parser and carries them out on one timeline item through the
 * editing interface. ApplyItemOptions reads the item's stored description once, then works in a
 * fixed order: trim and fingerprints, crop, pad, fit or fill, fade, volume, deinterlacing,
 * subtitles, replacement audio. The order matters for the picture, because fit pads what the crop
 * leaves. Settings are made one after another as their options are parsed, so an exception leaves
 * the earlier ones in the timeline object. The helpers parse ranges and margins, open the source
 * for its size or length, and compute margins.
 */
#include "tools/crix/edit_item_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/services/importer_probe.h"
#include "host/services/source_description.h"
#include "host/zentro/boundary_ptr.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/crix_log.h"
#include "tools/crix/edit_check.h"
#include "tools/crix/frame_feature_probe.h"
#include "tools/crix/option_parser.h"
#include "utils/item_length.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

// "START..END" with END "end" or -1 meaning to the end of the source.
void ParseRange(const std::string& text, const std::string& what, uint32_t* start, uint32_t* end)
{
    // Parsed as 64-bit values so that input out of range is refused before the casts. An open end
    // stays -1 here and becomes 0xFFFFFFFF in *end, the value CheckTrim tests for: 1000..-1 gives
    // 1000 and 0xFFFFFFFF.
    int64_t first = 0;
    int64_t last = 0;
    ParseTimeRange(text, what, true, &first, &last);
    if (first < 0 || first > 0x7FFFFFFF || last < -1 || last > 0x7FFFFFFF)
        throw UsageError(what + ": '" + text + "' is out of range");
    // An end equal to its start passes, so callers can rely on end - start not wrapping around.
    if (last != -1 && last < first)
        throw UsageError(what + ": the end of '" + text + "' is before its start");
    *start = static_cast<uint32_t>(first);
    *end = static_cast<uint32_t>(last);
}

// Reads margins in the order left, top, right, bottom, which is also the order in which
// ApplyItemOptions hands them to the crop and pad setters. A value such as -1 or 65536 is refused
// because the cast to 16 bits would turn it into another margin.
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

// The picture size of the video stream the host plays from source.
void SourcePictureSize(HostSession& session, const std::string& source, const std::string& importer,
                       uint32_t* width, uint32_t* height)
{
    // Cleared first so that a failed open is reported with its own code and not with one left by
    // an earlier call.
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    Zentro::AVMovieInfo* movie = nullptr;
    Zentro::BoundaryPtr<Zentro::IAVSource> opened(session.Host()->OpenSource(
        source.c_str(), importer.c_str(), &first, &video_id, &audio_id, &movie));
    if (!opened)
        RaiseFromErrorObject(source, Zentro::kErrHostOpenFailed, "cannot open the source");
    // Takes the size of the video stream whose id OpenSource returned, as a source may hold
    // several. The outputs are written only on a match, so the caller must pass them in as 0; the
    // check after the loop then catches a source without a usable size.
    for (uint32_t i = 0; movie && movie->streams && i < movie->stream_count; ++i)
        if (movie->streams[i].kind == Zentro::kStreamVideo && movie->streams[i].id == video_id)
        {
            *width = movie->streams[i].width;
            *height = movie->streams[i].height;
        }
    if (*width == 0 || *height == 0)
        throw CommandError(Zentro::kErrHostNoStream, "--fit/--fill: no picture size for " + source);
}

// Pad (fit) or crop (fill) margins, in the source's pixels, that give a picture of w x h (its
// crop taken off first) the timeline's aspect, split evenly (the odd pixel to the right or the
// bottom). Square pixels on both sides.
void AspectMargins(bool fill, uint32_t w, uint32_t h, uint32_t timeline_w, uint32_t timeline_h,
                   uint16_t margins[4])
{
    // Example: 1440x1080 on a 1920x1080 timeline has 1.33 and wants 1.78. Fit widens it: 1080 *
    // 1.78 gives 1920, so 480 columns of border, 240 on each side. Fill lowers it: 1440 / 1.78
    // gives 810, so 270 rows are cut, 135 at the top and 135 at the bottom. Equal aspects give
    // margins of 0. The divisions need all four sizes above 0, which is checked before the call.
    const double wanted = static_cast<double>(timeline_w) / timeline_h;
    const double have = static_cast<double>(w) / h;
    int64_t horizontal = 0;
    int64_t vertical = 0;
    // Fit adds borders to the short side's pair; fill cuts the long side's.
    if ((have < wanted) != fill)
        horizontal = std::llabs(std::llround(h * wanted) - static_cast<int64_t>(w));
    else
        vertical = std::llabs(std::llround(w / wanted) - static_cast<int64_t>(h));
    if (horizontal > 65535 || vertical > 65535)
        throw UsageError("--fit/--fill: the margins do not fit in 16 bits");
    margins[0] = static_cast<uint16_t>(horizontal / 2);
    margins[2] = static_cast<uint16_t>(horizontal - horizontal / 2);
    margins[1] = static_cast<uint16_t>(vertical / 2);
    margins[3] = static_cast<uint16_t>(vertical - vertical / 2);
}

// The source's length and frame rate as the host plays it (0 when it does not open or gives
// none).
void SourceTimes(HostSession& session, const std::string& source, const std::string& importer,
                 uint32_t* length_ms, double* fps)
{
    QuietHost quiet;
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    Zentro::AVMovieInfo* movie = nullptr;
    Zentro::BoundaryPtr<Zentro::IAVSource> opened(session.Host()->OpenSource(
        source.c_str(), importer.c_str(), &first, &video_id, &audio_id, &movie));
    // A source that does not open is no error here: the outputs keep the values passed in, and the
    // code the attempt left is cleared so that a later failure is not reported with it.
    ClearErrorObject();
    for (uint32_t i = 0; opened && movie && movie->streams && i < movie->stream_count; ++i)
    {
        const Zentro::AVStreamInfo& stream = movie->streams[i];
        if (stream.id != video_id && stream.id != audio_id)
            continue;
        // The duration is in seconds, and the longer of the chosen video and audio streams wins. A
        // length of 4294967295 ms or more is ignored, which keeps the cast within 32 bits.
        const double ms = stream.duration * 1000.0;
        if (ms > *length_ms && ms < 4294967295.0)
            *length_ms = static_cast<uint32_t>(ms);
        if (stream.id == video_id && stream.rate_den)
            *fps = static_cast<double>(stream.rate_num) / stream.rate_den;
    }
}

// What a trim holds that is most likely a slip: less than one frame of the timeline (a bare
// number is milliseconds: 1..3 is 2 ms), or a start past the end of the media, which plays
// nothing. A warning each, or with --strict the refusal of the edit.
void CheckTrim(const OptionParser& parser, HostSession& session, Zentro::ICliprowTimeLine* timeline,
               const std::string& source, const std::string& importer, uint32_t start, uint32_t end)
{
    double fps = 0.0;
    timeline->GetVideoFormat(nullptr, nullptr, nullptr, &fps);
    uint32_t length = 0;
    double source_fps = 0.0;
    // A URL is not opened for a check: that is the player's business.
    const std::string scheme = HostServices::CSourceDescription(source).Scheme();
    if (scheme.empty() || scheme == "file")
        SourceTimes(session, source, importer, &length, &source_fps);
    // A timeline without a frame rate falls back on the source's. When that is unknown too, as for
    // a URL, fps stays 0 and the frame check below is skipped.
    if (fps <= 0.0)
        fps = source_fps;
    const std::string given = "--trim " + parser.GetString("trim");
    std::vector<std::string> problems;
    // At 25 fps a frame lasts 40 ms, so 1..3 (2 ms) is caught and 0..40 passes. A trim to the end
    // is left out, since its end value is a marker and not a time.
    if (end != 0xFFFFFFFFu && fps > 0.0 && end - start < 1000.0 / fps)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "%s keeps %u ms, less than one frame (%.0f ms at %g fps); a bare number is "
                      "milliseconds (1s..3s or 0:01..0:03 are seconds)",
                      given.c_str(), end - start, 1000.0 / fps, fps);
        problems.push_back(text);
    }
    // A length of 0 means that none was found, so the start cannot be judged.
    if (length > 0 && start >= length)
        problems.push_back(given + " starts at " + std::to_string(start) + " ms, past the end of " +
                           source + " (" + std::to_string(length) + " ms): the item plays nothing");
    for (const std::string& problem : problems)
    {
        // With --strict the first problem throws before ApplyItemOptions reaches SetItemTrim;
        // without it each problem is printed and the trim goes ahead.
        if (parser.Has("strict"))
            throw CommandError(Zentro::kErrBadValue, problem);
        Warn(problem + " (stored all the same)");
    }
}

} // namespace

// The names must match the ones ApplyItemOptions asks for. An option with an empty value text is a
// flag, of which only the presence is tested.
void AddItemOptions(OptionParser& parser)
{
    parser.Add("trim", "START..END",
               "used part of the source (END 'end' or -1: to its end); times are 1500 (ms), "
               "1500ms, 1.5s or [HH:]MM:SS[.mmm]");
    parser.Add("feature", "START:END", "fingerprints of the first and last frame (0: none)");
    parser.Add("accurate", "", "measure the fingerprints at the trim points (frame-accurate)");
    parser.Add("crop", "L,T,R,B", "margins cut from the picture");
    parser.Add("pad", "L,T,R,B", "borders added around the picture");
    parser.Add("fit", "", "letterbox or pillarbox: pad margins that keep the picture's aspect");
    parser.Add("fill", "", "crop margins that fill the frame, keeping the picture's aspect");
    parser.Add("fade", "IN..OUT", "audio fade-in and fade-out lengths (times)");
    parser.Add("volume", "FACTOR", "audio volume factor (1.0 unchanged)");
    parser.Add("deinterlace", "N", "deinterlace the video (non-zero: on)");
    parser.Add("subtitles", "PATH", "subtitle file drawn over the clip (must exist)");
    parser.Add("replace-audio", "SOURCE", "audio track replacing this clip's audio");
    parser.Add("replace-audio-importer", "NAME", "host importer for --replace-audio");
    parser.Add("replace-audio-loop", "", "repeat the replacement audio when it is shorter");
    parser.Add("replace-audio-trim", "START..END", "used part of the replacement audio");
}

void GiveStillALength(const OptionParser& parser, Zentro::ICliprowTimeLine* timeline, int32_t index,
                      const std::string& path)
{
    // Each of these options makes ApplyItemOptions set the trim itself, so the default length must
    // not be written for them.
    if (parser.Has("trim") || parser.Has("feature") || parser.Has("accurate"))
        return;
    // By the file's content, as the host chooses its importer; a URL is not opened here.
    std::string importer;
    try
    {
        importer = HostServices::ChooseImporterForFile(path);
    }
    catch (const std::exception&)
    {
        return; // a source that cannot be read is stored as given, with its own warning
    }
    if (importer != "ImageImporter")
        return;
    // Trims to 0..5000 ms; the two zeros are the fingerprints, where 0 means none.
    RequireEdit(timeline->SetItemTrim(index, 0, kStillLengthMs, 0, 0),
                "item " + std::to_string(index));
    Note("item " + std::to_string(index) + " is a still, which has no length of its own: trim 0.." +
         std::to_string(kStillLengthMs) + " (--trim for another)");
}

void ApplyItemOptions(const OptionParser& parser, HostSession& session,
                      Zentro::ICliprowTimeLine* timeline, int32_t index)
{
    const std::string context = "item " + std::to_string(index);
    Zentro::TimeLineItemDesc desc{};
    RequireEdit(timeline->GetItemDesc(index, &desc), context);
    // A null string becomes an empty one, because std::string cannot be built from a null pointer.
    const std::string source = desc.source ? desc.source : "";
    const std::string importer = desc.source_importer ? desc.source_importer : "";

    if (parser.Has("feature") && parser.Has("accurate"))
        throw UsageError("--feature and --accurate exclude each other");
    if (parser.Has("trim") || parser.Has("feature") || parser.Has("accurate"))
    {
        // SetItemTrim takes times and fingerprints together, so what is not given needs a value as
        // well. Without --trim the stored times are written back; without --feature or --accurate
        // both fingerprints go back to 0, so ones stored for earlier trim points do not stay with
        // new times.
        uint32_t trim_start = desc.trim_start;
        uint32_t trim_end = desc.trim_end;
        if (parser.Has("trim"))
        {
            ParseRange(parser.GetString("trim"), "--trim", &trim_start, &trim_end);
            CheckTrim(parser, session, timeline, source, importer, trim_start, trim_end);
        }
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
            // Measures at the trim points settled above, whether they were just given or already
            // stored.
            FrameFeatureProbe probe(session, source, importer);
            const FrameFeatureProbe::Result start = probe.At(trim_start);
            start_feature = static_cast<uint32_t>(start.feature);
            // An open end has no frame to measure, so its fingerprint stays 0.
            if (trim_end != Zentro::kTrimToEnd)
                end_feature = static_cast<uint32_t>(probe.At(trim_end).feature);
            // The start picture is searched for by its fingerprint; the end is the trim's own.
            WarnIfFingerprintNotUnique(probe.SameFingerprintNear(trim_start, start), start.feature,
                                       trim_start);
        }
        RequireEdit(timeline->SetItemTrim(index, trim_start, trim_end, start_feature, end_feature),
                    context);
    }
    // Counts how many of the three are given, as each of them sets the pad margins. --fill also
    // writes the crop, which is why it cannot go with --crop; --fit with --crop is allowed and
    // pads the cropped picture.
    if (parser.Has("fit") + parser.Has("fill") + parser.Has("pad") > 1 ||
        (parser.Has("fill") && parser.Has("crop")))
        throw UsageError("--fit, --fill and --pad exclude each other, and --fill --crop");
    // Starts from the stored crop so that --fit alone allows for one set earlier; --crop below
    // overwrites the array, and --fit then uses the new margins.
    uint16_t crop[4] = {static_cast<uint16_t>(desc.crop_left), static_cast<uint16_t>(desc.crop_top),
                        static_cast<uint16_t>(desc.crop_right),
                        static_cast<uint16_t>(desc.crop_bottom)};
    if (parser.Has("crop"))
    {
        ParseMargins(parser.GetString("crop"), "--crop", crop);
        RequireEdit(timeline->SetItemCrop(index, crop[0], crop[1], crop[2], crop[3]), context);
    }
    if (parser.Has("pad"))
    {
        uint16_t m[4];
        ParseMargins(parser.GetString("pad"), "--pad", m);
        RequireEdit(timeline->SetItemPad(index, m[0], m[1], m[2], m[3]), context);
    }
    if (parser.Has("fit") || parser.Has("fill"))
    {
        int32_t timeline_w = 0;
        int32_t timeline_h = 0;
        timeline->GetVideoFormat(&timeline_w, &timeline_h, nullptr, nullptr);
        // A size of 0 stands for the first clip's, which gives no aspect to aim at and would make
        // AspectMargins divide by zero.
        if (timeline_w <= 0 || timeline_h <= 0)
            throw CommandError(Zentro::kErrBadValue,
                               "--fit/--fill need the timeline's size (crix edit PROJECT set "
                               "--size WxH)");
        uint32_t w = 0;
        uint32_t h = 0;
        SourcePictureSize(session, source, importer, &w, &h);
        // Fit pads what is left after the crop; fill replaces the crop.
        if (parser.Has("fit"))
        {
            // Keeps the unsigned subtractions below from reaching 0 or wrapping. With a crop of
            // 240 on the left and right, a 1920x1080 source becomes 1440x1080, and on a 1920x1080
            // timeline it gets 240 columns of border on each side.
            if (crop[0] + crop[2] >= static_cast<int>(w) ||
                crop[1] + crop[3] >= static_cast<int>(h))
                throw UsageError("--fit: the crop leaves no picture");
            w -= crop[0] + crop[2];
            h -= crop[1] + crop[3];
        }
        uint16_t m[4];
        AspectMargins(parser.Has("fill"), w, h, static_cast<uint32_t>(timeline_w),
                      static_cast<uint32_t>(timeline_h), m);
        if (parser.Has("fill"))
        {
            RequireEdit(timeline->SetItemCrop(index, m[0], m[1], m[2], m[3]), context);
            // Borders left from an earlier --pad or --fit would shrink the filled picture, so they
            // are removed.
            RequireEdit(timeline->SetItemPad(index, 0, 0, 0, 0), context);
        }
        else
            RequireEdit(timeline->SetItemPad(index, m[0], m[1], m[2], m[3]), context);
        // For fit, the first size printed is what the crop leaves, not the source's full size.
        std::printf("item %d: %s %ux%u in %dx%d: %s %u,%u,%u,%u\n", index,
                    parser.Has("fill") ? "fill" : "fit", w, h, timeline_w, timeline_h,
                    parser.Has("fill") ? "crop" : "pad", m[0], m[1], m[2], m[3]);
    }
    if (parser.Has("fade"))
    {
        // These are two lengths and not a span, so unlike in ParseRange the second may be smaller
        // than the first.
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
        // A factor of 0 passes this check; only negative ones are refused.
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
    // The importer and loop options take effect only together with --replace-audio; given alone
    // they change nothing here.
    if (parser.Has("replace-audio"))
        RequireEdit(
            timeline->SetItemReplaceAudio(index, parser.GetString("replace-audio").c_str(),
                                          parser.GetString("replace-audio-importer").c_str(),
                                          parser.Has("replace-audio-loop") ? 1 : 0),
            context);
    // Set after the track, so one command can name a replacement and trim it. An open end comes
    // out of ParseRange as 0xFFFFFFFF and the cast turns it back into -1. CheckTrim is not run for
    // this range.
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
