/*
 * Gives the project tests their file access, their view of the error object and their text
 * fixtures. WriteText and ReadText move bytes unchanged, so a test can compare the exact output of
 * a save. The error functions share one object, obtained from GetKeltoException on each call, so a
 * test clears it before the operation and reads code and message afterwards. Describe flattens a
 * timeline into text, which lets two states be compared as strings, while Project and Nested build
 * XML input for loading.
 */
#include "project_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "zentro/kglobal.h"

namespace Zentro
{
namespace test
{

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends as given on platforms that translate them, and trunc drops older
    // contents, so a shorter text leaves no tail of the previous one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open is caught here too: it sets the stream's fail state, the insertion then does
    // nothing, and the test sees both cases.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    // An empty file inserts no characters and sets the fail state of text, but str() still returns
    // "", which stays distinct from "<missing>".
    text << in.rdbuf();
    return text.str();
}

void ClearError()
{
    GetKeltoException()->ClearError();
}

uint32_t ErrorCode()
{
    return GetKeltoException()->GetCode();
}

std::string ErrorMessage()
{
    return GetKeltoException()->GetMessage();
}

namespace
{

// Shared by item effects and watermark effects; the lines follow the iteration order of the map.
void Params(std::ostringstream& out, const EffectParams& params)
{
    for (const auto& p : params)
        out << "      param [" << p.first << "]=[" << p.second << "]\n";
}

} // namespace

std::string Describe(const CCliprowTimeLine& t)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart. With the default of six,
    // 29.97002997 and 29.97 would both print as 29.97 and a lost fraction would go unnoticed.
    out.precision(17);
    out << "timeline mode=" << t.mode << " size=" << t.width << "x" << t.height << " fps=" << t.fps
        << " pix_fmt=" << t.pix_fmt << " audio=" << t.samplerate << "/" << t.channels
        << " le=" << t.littlendian << " sf=" << t.sampleformat << " ra=[" << t.replace_audio_source
        << "] rai=[" << t.replace_audio_importer << "] ral=" << t.replace_audio_loop << "\n";
    for (const auto& item : t.items)
    {
        // The entry is dereferenced without a check, so a timeline passed in must hold no null
        // items.
        const TimeLineItem& i = *item;
        out << "  item [" << i.source << "] imp=[" << i.source_importer << "] ra=["
            << i.replace_audio_source << "] rai=[" << i.replace_audio_importer
            << "] ral=" << i.replace_audio_loop << " trim=" << i.trim_start << "/"
            << i.trim_start_feture << "-" << i.trim_end << "/" << i.trim_end_feture
            << " crop=" << i.crop_left << "," << i.crop_top << "," << i.crop_right << ","
            << i.crop_bottom << " pad=" << i.pad_left << "," << i.pad_top << "," << i.pad_right
            << "," << i.pad_bottom << " deint=" << i.deinterlace << " scale=" << i.sound_scale
            << " fade=" << i.audio_fadein << "/" << i.audio_fadeout
            << " info=" << i.info.org_duration << "," << i.info.org_width << ","
            << i.info.org_height << "," << i.info.org_framerate << "," << i.info.org_samplerate
            << "," << i.info.org_channels << "," << i.info.org_aspect
            << " ratrim=" << i.replace_audio_trim_start << "-" << i.replace_audio_trim_end
            << " sub=[" << i.extern_subtitle_path << "]\n";
        for (const ItemEffect& e : i.effects)
        {
            out << "    effect [" << e.name << "] " << e.start << "+" << e.duration << "\n";
            Params(out, e.params);
        }
        for (const ItemWatermark& w : i.watermarks)
        {
            out << "    watermark [" << w.source << "] text=[" << w.text << "] loop=" << w.loop
                << " at=" << w.start << "+" << w.duration << " off=" << w.watermark_item_offset
                << " pos=" << w.x << "," << w.y << " align=" << w.xAlign << "," << w.yAlign
                << " size=" << w.width << "x" << w.height << " z=" << w.zIndex << " end=" << w.x_end
                << "," << w.y_end << " run=" << w.run_start_time << "-" << w.run_end_time
                << " mask=[" << w.any_shape_watermark_mask_path << "] ring=["
                << w.any_shape_watermark_mask_ring_path
                << "] transp=" << w.watermark_transparent_begin << "-"
                << w.watermark_transparent_end << "\n";
            for (const WatermarkEffect& e : w.effects)
            {
                out << "     weffect [" << e.name << "] " << e.start << "+" << e.duration << "\n";
                Params(out, e.params);
            }
        }
        for (const ItemMarker& m : i.markers)
            out << "    marker [" << m.name << "] " << m.start << "+" << m.duration << " color=["
                << m.color << "] comment=[" << m.comment << "]\n";
    }
    return out.str();
}

// Nothing is escaped, so the caller supplies finished XML: mode="1" without children gives
// <crix><timeline mode="1"></timeline></crix>.
std::string Project(const std::string& timeline_attributes, const std::string& children)
{
    return "<crix><timeline " + timeline_attributes + ">" + children + "</timeline></crix>";
}

// Opening tags come first and then as many closing ones: name "a" with depth 2 gives
// <a><a></a></a>, and a depth of zero or less gives an empty text.
std::string Nested(const std::string& name, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + name + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + name + ">";
    return text;
}

} // namespace test
} // namespace Zentro
