/*
 * Turns a timeline into a plan of clips for the format writers. PlanExport first settles one
 * positive frame rate, then walks the items in order and works out each one's names, source
 * frames, length and timecode, leaving doubts in the plan's notes. Each clip keeps a pointer to
 * its timeline item, so the timeline has to outlive the plan.
 */
#include "interchange/export_plan.h"

#include <cstdio>

#include "interchange/gap_picture.h"
#include "interchange/media_finder.h"
#include "utils/frame_rate.h"
#include "utils/item_length.h"
#include "utils/source_path.h"

namespace Interchange
{

namespace
{

using Zentro::TimeLineItem;

// The numerator sits in the high 32 bits and the denominator in the low 32, so 30000 over 1001 is
// 29.97 fps. A zero in either half gives no rate, which callers detect with IsPositive.
Rational PackedRate(uint64_t packed)
{
    const uint64_t num = packed >> 32;
    const uint64_t den = packed & 0xFFFFFFFFu;
    Rational rate;
    if (num == 0 || den == 0 || !RateFromDouble(static_cast<double>(num) / den, &rate))
        return Rational();
    return rate;
}

bool IsUrl(const std::string& text)
{
    return text.find("://") != std::string::npos;
}

// A local path as a file URL: absolute paths as file:///..., with the characters a URL may not
// hold escaped.
std::string FileUrl(const std::string& path)
{
    return "file://" + UrlEscapedPath(path);
}

} // namespace

std::string UrlEscapedPath(const std::string& path)
{
    std::string escaped;
    // The unsigned type matters: a byte from 0x80 up must reach %02X as 128 to 255, or a negative
    // value would print eight digits and be cut short by the buffer. The UTF-8 bytes C3 A9 become
    // %C3%A9.
    for (unsigned char c : path)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain)
            escaped += static_cast<char>(c);
        else
        {
            char code[4];
            std::snprintf(code, sizeof(code), "%%%02X", c);
            escaped += code;
        }
    }
    return escaped;
}

std::string AttributesBeyondTheCut(const TimeLineItem& item)
{
    std::string list;
    auto add = [&](bool present, const char* what)
    {
        if (present)
            list += (list.empty() ? "" : ", ") + std::string(what);
    };
    add(item.IsFrameAccurate(), "frame fingerprints");
    add(item.crop_left || item.crop_top || item.crop_right || item.crop_bottom, "crop");
    add(item.pad_left || item.pad_top || item.pad_right || item.pad_bottom, "pad");
    add(item.audio_fadein || item.audio_fadeout, "fades");
    add(item.sound_scale != 1.0, "volume");
    add(item.deinterlace != 0, "deinterlacing");
    add(!item.effects.empty(), "effects");
    add(!item.watermarks.empty(), "watermarks");
    add(!item.extern_subtitle_path.empty(), "subtitles");
    add(!item.replace_audio_source.empty(), "replacement audio");
    add(!item.source_importer.empty() && item.source_importer != "ImageImporter", "importer");
    add(item.source.find('?') != std::string::npos, "stream choice");
    return list;
}

Rational RateOfFps(double fps)
{
    Rational rate;
    // Written as a negated test so that a NaN is refused along with zero and negative values.
    if (!(fps > 0.0) || !RateFromDouble(fps, &rate))
        return Rational();
    return rate;
}

ExportPlan PlanExport(const Zentro::CCliprowTimeLine& timeline, const std::string& project_dir,
                      const std::string& output_path, const Rational& rate, IMediaProbe* probe)
{
    ExportPlan plan;
    plan.mode = timeline.mode;
    const std::string name = FileNameOf(output_path);
    // Only the last extension goes: cut.v2.xml gives cut.v2, and a name without a dot stays whole.
    plan.name = name.substr(0, name.rfind('.'));
    // The rate asked for wins, then the timeline's fps, then the first clip with a usable rate,
    // then 25. It has to end up positive, because clips without a rate of their own take it and
    // WriteFcp7 divides by the clip's rate.
    plan.rate = rate.IsPositive() ? rate : RateOfFps(timeline.fps);
    if (!plan.rate.IsPositive())
    {
        for (const auto& item : timeline.items)
            if ((plan.rate = PackedRate(item->info.org_framerate)).IsPositive())
                break;
        if (!plan.rate.IsPositive())
        {
            plan.rate = Rational(25);
            plan.notes.Warn("neither the timeline nor a clip gives a frame rate: 25 fps written");
        }
        else
            plan.notes.Info("the timeline plays each clip's rate: the first clip's, " +
                            plan.rate.ToString() + " fps, written");
    }
    const std::string output_dir = KeltoBased::DirectoryOf(output_path);
    const Rational thousand(1000);

    for (size_t i = 0; i < timeline.items.size(); ++i)
    {
        const TimeLineItem& item = *timeline.items[i];
        ExportClip clip;
        clip.index = i;
        clip.item = &item;
        clip.path = item.source.substr(0, item.source.find('?'));
        // Where the player opens it: beside the project, else from the working directory.
        const std::string local = KeltoBased::ResolveSourcePath(clip.path, project_dir);
        clip.local = local;
        // The file itself is examined only for an image item that already carries the gap
        // picture's name.
        clip.gap = item.source_importer == "ImageImporter" &&
                   FileNameOf(clip.path) == kGapPictureName && IsGapPictureFile(local);
        clip.missing = clip.path.rfind("missing:", 0) == 0;
        clip.name = clip.missing ? clip.path.substr(8) : FileNameOf(clip.path);
        if (!clip.gap && !clip.missing)
        {
            std::string written = KeltoBased::RebaseSourcePath(clip.path, project_dir, output_dir);
            // This keeps the plain form. Only an absolute path is turned into a URL below, so a
            // relative one stays relative in target_url.
            clip.written_path = written;
            if (!IsUrl(written) && !written.empty() && written[0] == '/')
                written = FileUrl(written);
            clip.target_url = written;
        }

        Rational media_rate = PackedRate(item.info.org_framerate);
        clip.rate = media_rate.IsPositive() ? media_rate : plan.rate;

        uint32_t length = item.play_duration;
        // The played length is used unless the source is missing or that length is zero; then the
        // trims decide. A trim to the end of media of unknown length gives 0, and the clip stays
        // in the plan with a warning.
        if (item.source_missing || length == 0)
        {
            length = item.trim_end == Zentro::kTrimToEnd && item.info.org_duration == 0
                         ? 0
                         : Zentro::ItemShareLength(item.trim_start, item.trim_end,
                                                   item.info.org_duration, item.EndFrameDuration());
            if (length == 0 && !clip.gap)
                plan.notes.Warn("item " + std::to_string(i) + " (" + item.source +
                                "): its length is not known (its media is missing): written "
                                "with no length");
        }
        clip.length_ms = length;
        // Rounding up keeps the start from falling before the trim: 1001 ms at 25 fps is 25.025,
        // so frame 26. Lengths round to the nearest instead, and the same 1001 ms lasts 25 frames.
        clip.start = (Rational(item.trim_start) * clip.rate / thousand).Ceil();
        clip.duration = (Rational(length) * clip.rate / thousand).Round();
        clip.record_frames = (Rational(length) * plan.rate / thousand).Round();

        MediaFacts facts;
        if (probe && !clip.gap && !clip.missing && !IsUrl(local) && !item.source_missing &&
            probe->Probe(local, &facts) && facts.has_timecode)
        {
            clip.has_timecode = true;
            // Seconds times rate: a start of 3600 s at 25 fps is frame 90000.
            clip.timecode_start = (facts.timecode_start * clip.rate).Round();
        }
        if (item.info.org_duration > 0)
        {
            clip.has_available = true;
            clip.available_duration =
                (Rational(item.info.org_duration) * clip.rate / thousand).Round();
        }
        plan.clips.push_back(std::move(clip));
    }
    return plan;
}

} // namespace Interchange
