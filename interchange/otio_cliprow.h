// crix's own attributes in OpenTimelineIO metadata, under the key "cliprow": the timeline's
// output format and replacement audio on the Timeline, every item attribute on its Clip (or
// Gap), and a video effect's window and parameters on its Effect. The blocks of the timeline
// and of a clip also hold the standard fields as crix wrote them ("written"), so that an import
// can tell whether an editor changed them since.
#pragma once

#include <memory>
#include <string>

#include "interchange/edit_model.h"
#include "interchange/otio_json.h"

namespace Interchange
{

constexpr const char* kCliprowKey = "cliprow";

// Reading: null (or false) when the block is absent or not an object; fields of the wrong type
// keep their defaults, times outside what a project keeps read as the default, as the project
// reader does.
std::shared_ptr<CliprowSettings> ReadCliprowSettings(const JsonValue& metadata);
std::shared_ptr<CliprowClip> ReadCliprowClip(const JsonValue& metadata);
bool ReadCliprowEffect(const JsonValue& metadata, Zentro::ItemEffect* effect);

// The "written" block of a clip: the target_url and the source_range crix wrote.
struct WrittenRange
{
    std::string target_url;
    bool has_range = false;
    double start = 0.0;    // frames at rate
    double duration = 0.0; //
    double rate = 0.0;
};

// Writing "cliprow": {...} as one member of the metadata object the writer is in.
void WriteCliprowSettings(JsonWriter& writer, const CliprowSettings& settings);
void WriteCliprowItem(JsonWriter& writer, const Zentro::TimeLineItem& item,
                      const WrittenRange& written);
void WriteCliprowEffect(JsonWriter& writer, const Zentro::ItemEffect& effect);

} // namespace Interchange
