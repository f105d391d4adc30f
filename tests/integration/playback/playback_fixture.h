// Playing projects as a host does: the plug-in library loaded by path and entered through
// CreateImporter with the reference host, a project opened from a file, a source made and read
// until "End of timeline", every delivered frame recorded with what the generated media carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/host_objects.h"
#include "zentro/error_codes.h"
#include "zentro/importer.h"

namespace PlaybackTest
{

struct Played
{
    uint32_t kind = 0;
    // Video.
    int32_t time = 0;
    uint32_t duration = 0;
    uint32_t repeat = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pixel_format = -1;
    int32_t number = -1;       // frame number drawn in the picture (-1: unreadable)
    uint64_t fingerprint = 0;  // plane-0 diagonal
    uint64_t picture_hash = 0; // every plane
    // Audio.
    int64_t timestamp = 0; // 100 ns
    uint32_t samples = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t format = 0;
    int64_t first_position = -1; // position tracks
    int64_t last_position = -1;
    double rms = 0.0; // of channel 0, full scale 1.0 (S16 only)
};

// The plug-in loaded from the build's library directory, with a reference host.
class CPlayer
{
public:
    CPlayer();
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    bool ok() const { return importer_ != nullptr; }
    Zentro::IAVHost* host() const { return host_.get(); }
    Zentro::IAVImporter* importer() const { return importer_; }

    // Writes the project (every "@MEDIA@" replaced by the media directory) and opens it.
    bool Open(const std::string& project_xml);
    // Saves the open project to path through the editing interface, as an editor saves it
    // again: the source properties found when it was read are stored with its items.
    bool SaveAs(const std::string& path);
    // The sequential source (owned by the caller). threaded (or CLIPROW_PLAY_THREADED=1): the
    // clips decode with threads and ahead of the plug-in, as in crix.
    IntegrationSupport::SourcePtr CreateSource(bool threaded = false);
    IntegrationSupport::SourcePtr CreateSourceExt();

private:
    IntegrationSupport::HostPtr host_;
    void* library_ = nullptr;
    Zentro::IAVImporter* importer_ = nullptr;
    std::unique_ptr<IntegrationSupport::CScratchFile> project_;
};

// Reads until ReadFrame fails (at most limit frames).
std::vector<Played> PlayAll(Zentro::IAVSource* source, size_t limit = 1000000);
bool PlayOne(Zentro::IAVSource* source, Played* played);

std::vector<Played> OfKind(const std::vector<Played>& frames, uint32_t kind);
// Sum of repeat count x frame duration over the video frames (ms).
int64_t VideoLength(const std::vector<Played>& frames);
// Sample frames of all audio frames.
uint64_t SampleCount(const std::vector<Played>& frames);
// Milliseconds of audio delivered (from the sample counts and rates).
double AudioMs(const std::vector<Played>& frames);
// The frame number shown in every grid slot, repeats expanded.
std::vector<int32_t> SlotNumbers(const std::vector<Played>& frames);

// A project file around a timeline element's attributes and its items' XML.
std::string Project(const std::string& timeline_attributes, const std::string& items);
// One item element.
std::string Item(const std::string& attributes);

} // namespace PlaybackTest
