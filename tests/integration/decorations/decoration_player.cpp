/*
 * Plays a project through the importer plug-in and compares the pictures that come out. Play loads
 * the plug-in, writes the project text to a scratch file, opens it and reads the source to its end
 * into a Playback that owns copies of the pixels. Project and Item build the text that Play takes,
 * and the remaining functions compare two copied pictures or print the area where they differ.
 */
#include "decoration_player.h"

#include <algorithm>
#include <memory>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/host_objects.h"
#include "zentro/error_codes.h"
#include "zentro/importer.h"

namespace DecorationTest
{

namespace
{

using IntegrationSupport::ReleaseObject;
using ImporterPtr = std::unique_ptr<Zentro::IAVImporter, ReleaseObject>;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The plug-in's factory. The library stays loaded for the whole run: sources made by it may
// outlive any one test's importer until their host is destroyed.
CreateImporterFn PluginFactory()
{
    // The lambda runs on the first call only. A failed load is kept as null, and Play then returns
    // a Playback that is not opened.
    static CreateImporterFn factory = []() -> CreateImporterFn
    {
        const std::string path = std::string(CLIPROW_LIB_DIR) + "/" + ZENTRO_PLUGIN_LIBRARY;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            ADD_FAILURE() << dlerror();
            return nullptr;
        }
        return reinterpret_cast<CreateImporterFn>(dlsym(library, ZENTRO_PLUGIN_FACTORY));
    }();
    return factory;
}

// Rows are packed to width bytes each, without the source's padding, so that whole planes can be
// compared as vectors. With width 320 and pitch 384, row 2 is read at byte 768 and stored at byte
// 640. Copying stops at the first plane without data.
Picture Copy(Zentro::IRawVideoFrame* frame)
{
    Picture picture;
    picture.time = frame->GetTime();
    frame->GetSize(&picture.width, &picture.height);
    picture.pixel_format = frame->GetPixelFormat();
    for (uint32_t i = 0; i < frame->GetPlaneCount(); ++i)
    {
        Picture::Plane plane;
        uint32_t pitch = 0;
        const uint8_t* data = frame->GetPlaneInfo(i, &plane.width, &pitch, &plane.height);
        if (!data)
            break;
        plane.bytes.resize(size_t(plane.width) * plane.height);
        for (uint32_t y = 0; y < plane.height; ++y)
            std::copy_n(data + size_t(y) * pitch, plane.width,
                        plane.bytes.begin() + std::ptrdiff_t(size_t(y) * plane.width));
        picture.planes.push_back(std::move(plane));
    }
    return picture;
}

// Video frames are copied and audio frames only counted; other kinds are skipped. The error state
// is taken right after the loop, so it tells how reading ended.
void ReadAll(Zentro::IAVSource* source, Playback* playback)
{
    // A safety net against a source that never ends; the test clips are a few seconds long.
    for (size_t reads = 0; reads < 20000; ++reads)
    {
        Zentro::AVReadResult result;
        Zentro::InitReadResult(&result);
        if (!source->ReadFrame(&result, 0, -1))
            break;
        if (result.kind == Zentro::kStreamVideo)
            playback->pictures.push_back(Copy(static_cast<Zentro::IRawVideoFrame*>(result.frame)));
        else if (result.kind == Zentro::kStreamAudio)
            ++playback->audio_frames;
    }
    playback->end_code = IntegrationSupport::ErrorCode();
    playback->end_message = IntegrationSupport::ErrorMessage();
}

} // namespace

Playback Play(const std::string& project_xml, bool missing_items_allowed)
{
    Playback playback;
    CreateImporterFn create = PluginFactory();
    IntegrationSupport::HostPtr host = IntegrationSupport::MakeHost();
    if (!create || !host)
        return playback;
    // Text and subtitle rendering needs a fontconfig file from the host.
    SetReferenceHostSetting(host.get(), "mkvFontConfigPath", "/etc/fonts/fonts.conf");
    {
        // Locals of this block go in reverse order: the source first, then the scratch file, then
        // the importer. The host, declared outside, outlives them all.
        ImporterPtr importer(create(host.get()));
        if (!importer)
        {
            ADD_FAILURE() << "CreateImporter gave no importer";
            return playback;
        }
        const IntegrationSupport::CScratchFile project(
            ".crix", ReplaceAll(project_xml, "@MEDIA@", CLIPROW_TEST_MEDIA_DIR));
        // Open can succeed and still leave an error code, which counts as failure unless missing
        // items are allowed. Clearing first keeps an earlier error from being taken for this one.
        IntegrationSupport::ClearError();
        playback.opened = importer->Open(project.Path().c_str()) &&
                          (missing_items_allowed || IntegrationSupport::ErrorCode() == 0);
        if (!playback.opened)
        {
            playback.open_error = IntegrationSupport::ErrorMessage();
            return playback;
        }
        IntegrationSupport::SourcePtr source(importer->CreateSource(0, 0, 0));
        if (!source)
        {
            ADD_FAILURE() << "CreateSource failed: " << IntegrationSupport::ErrorMessage();
            return playback;
        }
        ReadAll(source.get(), &playback);
    }
    return playback;
}

std::string Project(const std::string& items)
{
    return "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" "
           "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" littlendian=\"1\">\n" +
           items + "</timeline>\n</crix>\n";
}

// Both strings go in unescaped, so the caller passes valid XML. Empty children give a self-closing
// element.
std::string Item(const std::string& attributes, const std::string& children)
{
    if (children.empty())
        return "<item " + attributes + "/>\n";
    return "<item " + attributes + ">\n" + children + "</item>\n";
}

std::string Describe(const Box& box)
{
    if (box.Empty())
        return "(empty)";
    // Right and bottom are exclusive: left 8, right 72, top 8, bottom 56 prints as [8, 72) x [8,
    // 56).
    return "[" + std::to_string(box.left) + ", " + std::to_string(box.right) + ") x [" +
           std::to_string(box.top) + ", " + std::to_string(box.bottom) + ")";
}

// Times are not compared. Plane heights need no test of their own, since Copy stores width times
// height bytes and both widths and byte counts must match.
bool SamePixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.pixel_format != b.pixel_format ||
        a.planes.size() != b.planes.size())
        return false;
    for (size_t i = 0; i < a.planes.size(); ++i)
    {
        if (a.planes[i].width != b.planes[i].width || a.planes[i].bytes != b.planes[i].bytes)
            return false;
    }
    return true;
}

Box ChangedBox(const Picture& a, const Picture& b, uint32_t plane)
{
    Box box;
    const Picture::Plane& pa = a.planes.at(plane);
    const Picture::Plane& pb = b.planes.at(plane);
    if (pa.width != pb.width || pa.height != pb.height)
    {
        ADD_FAILURE() << "plane " << plane << " geometry differs";
        return box;
    }
    // Left and top start at the far edges so that the first differing pixel pulls them in. A
    // single difference at x 5, y 7 ends as [5, 6) x [7, 8).
    box.left = int32_t(pa.width);
    box.top = int32_t(pa.height);
    for (uint32_t y = 0; y < pa.height; ++y)
    {
        for (uint32_t x = 0; x < pa.width; ++x)
        {
            if (pa.At(x, y) == pb.At(x, y))
                continue;
            box.left = std::min(box.left, int32_t(x));
            box.right = std::max(box.right, int32_t(x) + 1);
            box.top = std::min(box.top, int32_t(y));
            box.bottom = std::max(box.bottom, int32_t(y) + 1);
        }
    }
    // Without a difference, left and top still hold the plane's size; a fresh Box drops those
    // values.
    if (box.Empty())
        return Box{};
    return box;
}

// The box is in the plane's own samples, and parts outside the plane are cut off: [-4, 4) x [0, 2)
// visits 8 samples. The limits come from a alone, so b's plane must have the same size.
size_t ChangedInside(const Picture& a, const Picture& b, uint32_t plane, const Box& box)
{
    const Picture::Plane& pa = a.planes.at(plane);
    const Picture::Plane& pb = b.planes.at(plane);
    size_t changed = 0;
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, int32_t(pa.height)); ++y)
    {
        for (int32_t x = std::max(box.left, 0); x < std::min(box.right, int32_t(pa.width)); ++x)
        {
            if (pa.At(uint32_t(x), uint32_t(y)) != pb.At(uint32_t(x), uint32_t(y)))
                ++changed;
        }
    }
    return changed;
}

} // namespace DecorationTest
