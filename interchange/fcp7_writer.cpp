/*
 * Writes an export plan as an xmeml document with at most one video and one audio track. Frame
 * numbers are all at the timeline's rate, and every element that states a rate states that one.
 * One pass over the clips builds the track items while a running record position places them, and
 * a second pass warns about attributes the format leaves out. Elements are appended as they are
 * created, so the order of the calls is the order in the text.
 */
#include "interchange/fcp7_writer.h"

#include <filesystem>
#include <map>
#include <system_error>

#include <tinyxml2.h>

namespace Interchange
{

namespace
{

using tinyxml2::XMLElement;

void Add(XMLElement* parent, const char* name, const std::string& text)
{
    parent->InsertNewChildElement(name)->SetText(text.c_str());
}

void Add(XMLElement* parent, const char* name, int64_t value)
{
    Add(parent, name, std::to_string(value));
}

// A denominator of 1001 marks the NTSC rates: 30000/1001 is written as timebase 30 with ntsc TRUE,
// and 25 as timebase 25 with ntsc FALSE.
void AddRate(XMLElement* parent, const Rational& rate)
{
    XMLElement* e = parent->InsertNewChildElement("rate");
    const bool ntsc = rate.den() == 1001;
    Add(e, "timebase", ntsc ? rate.num() / 1000 : rate.Round());
    Add(e, "ntsc", ntsc ? "TRUE" : "FALSE");
}

// An absolute file URL of the form FCP7 writes (file://localhost/...), escaped; a URL of
// another scheme as it stands. local: the file as the player opens it.
std::string PathUrl(const std::string& target_url, const std::string& local)
{
    // File URLs and plain paths both go on to be rebuilt from local, so that they come out
    // absolute.
    if (target_url.find("://") != std::string::npos && target_url.rfind("file://", 0) != 0)
        return target_url;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(local, error);
    const std::string path = error ? local : absolute.lexically_normal().generic_string();
    return "file://localhost" + UrlEscapedPath(path);
}

} // namespace

std::string WriteFcp7(const Zentro::CCliprowTimeLine& t, const ExportPlan& plan, Notes& notes)
{
    const Rational& rate = plan.rate;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    doc.InsertEndChild(doc.NewUnknown("DOCTYPE xmeml"));
    XMLElement* root = doc.NewElement("xmeml");
    root->SetAttribute("version", "4");
    doc.InsertEndChild(root);
    XMLElement* sequence = root->InsertNewChildElement("sequence");
    sequence->SetAttribute("id", "sequence-1");
    Add(sequence, "name", plan.name.empty() ? std::string("cliprow") : plan.name);
    // Summed ahead of the main loop because the duration element is written before the tracks.
    // Gaps count too.
    int64_t total = 0;
    for (const ExportClip& clip : plan.clips)
        total += clip.record_frames;
    Add(sequence, "duration", total);
    AddRate(sequence, rate);
    XMLElement* media = sequence->InsertNewChildElement("media");
    XMLElement* video = media->InsertNewChildElement("video");
    if (t.width && t.height)
    {
        XMLElement* format = video->InsertNewChildElement("format");
        XMLElement* characteristics = format->InsertNewChildElement("samplecharacteristics");
        AddRate(characteristics, rate);
        Add(characteristics, "width", t.width);
        Add(characteristics, "height", t.height);
    }
    XMLElement* audio = media->InsertNewChildElement("audio");
    const bool with_video = plan.mode != Zentro::kModeAudioOnly;
    const bool with_audio = plan.mode != Zentro::kModeVideoOnly;
    // A track the mode excludes stays null and is skipped in the loop, while its parent element is
    // still written.
    XMLElement* video_track = with_video ? video->InsertNewChildElement("track") : nullptr;
    XMLElement* audio_track = with_audio ? audio->InsertNewChildElement("track") : nullptr;

    std::map<std::string, std::string> file_ids;
    int64_t record = 0;
    int clip_number = 0;
    for (const ExportClip& clip : plan.clips)
    {
        const int64_t length = clip.record_frames;
        if (clip.gap)
        {
            // A gap gets no item of its own; the jump in record leaves a hole, which Track in the
            // reader turns back into a gap.
            record += length;
            continue;
        }
        // Worked out anew instead of taking clip.start, which counts at the media's rate. A trim
        // of 2000 ms is frame 48 of 24 fps media but 60 at a 30 fps timeline.
        const int64_t in = (Rational(clip.item->trim_start) * rate / Rational(1000)).Ceil();
        for (XMLElement* track : {video_track, audio_track})
        {
            if (!track)
                continue;
            XMLElement* item = track->InsertNewChildElement("clipitem");
            item->SetAttribute("id", ("clipitem-" + std::to_string(++clip_number)).c_str());
            Add(item, "name", clip.name);
            Add(item, "enabled", "TRUE");
            if (clip.has_available)
                Add(item, "duration",
                    (Rational(clip.available_duration) / clip.rate * rate).Round());
            AddRate(item, rate);
            Add(item, "start", record);
            Add(item, "end", record + length);
            Add(item, "in", in);
            // Keeps out minus in equal to end minus start, so the reader's length check finds no
            // difference.
            Add(item, "out", in + length);
            // Missing clips have an empty target_url, so without a key of their own they would all
            // share one file id.
            const std::string key = clip.missing ? "missing:" + clip.name : clip.target_url;
            auto known = file_ids.find(key);
            XMLElement* file = item->InsertNewChildElement("file");
            // The first use of a file carries its full definition and later ones only the id. With
            // both tracks present, the audio item refers to the file its video item defined or
            // found.
            if (known != file_ids.end())
                file->SetAttribute("id", known->second.c_str());
            else
            {
                const std::string id = "file-" + std::to_string(file_ids.size() + 1);
                file_ids.emplace(key, id);
                file->SetAttribute("id", id.c_str());
                Add(file, "name", clip.name);
                if (!clip.missing)
                    Add(file, "pathurl", PathUrl(clip.target_url, clip.local));
                AddRate(file, rate);
                if (clip.has_available)
                    Add(file, "duration",
                        (Rational(clip.available_duration) / clip.rate * rate).Round());
            }
            if (track == audio_track)
            {
                XMLElement* source = item->InsertNewChildElement("sourcetrack");
                Add(source, "mediatype", "audio");
                Add(source, "trackindex", 1);
            }
            else
                for (const Zentro::ItemMarker& marker : clip.item->markers)
                {
                    XMLElement* m = item->InsertNewChildElement("marker");
                    Add(m, "name", marker.name);
                    Add(m, "comment", marker.comment);
                    // A marker's time counts from the item's trim start: with in at 60, a marker
                    // at 500 ms and 30 fps lands on 75.
                    const int64_t at =
                        in + (Rational(marker.start) * rate / Rational(1000)).Round();
                    Add(m, "in", at);
                    // A marker without duration gets an out of -1, which the reader's Markers
                    // takes as zero length.
                    Add(m, "out",
                        marker.duration
                            ? at + (Rational(marker.duration) * rate / Rational(1000)).Round()
                            : -1);
                }
        }
        record += length;
    }
    for (const ExportClip& clip : plan.clips)
    {
        const std::string left_out = clip.gap ? "" : AttributesBeyondTheCut(*clip.item);
        if (!left_out.empty())
            notes.Warn("item " + std::to_string(clip.index) + " (" + clip.name +
                       "): not in the FCP7 XML, which holds only the cut: " + left_out +
                       " (an .otio export keeps them)");
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the closing null, which must not become part of the string.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

} // namespace Interchange
