// Host importers and clip sources for the extended composite source's tests: sources that
// write the stream index of every frame (as host sources made by CreateSourceExt do) and
// deliver subtitle and data frames, which the scripted host does not.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "unit/support/scripted_host.h"

namespace cliprow_test
{

struct ExtEvent
{
    uint32_t kind = Zentro::kStreamVideo; // 1, 2, 3; data frames carry the flag instead
    int32_t stream = 0;
    int64_t time_ms = 0;
    bool data = false;
    int64_t end_ms = 0; // data frames
};

struct ExtClipLog
{
    std::vector<uint32_t> seeks;
    std::vector<std::pair<uint32_t, int32_t>> ext_calls; // (operation, value)
    uint32_t reads = 0;
    bool released = false;
};

struct ExtImporterScript
{
    std::string name = "FFmpegImporter";
    bool open_succeeds = true;
    bool create_fails = false;
    bool answers_ext = true;
    uint32_t duration = 0;
    std::vector<ExtEvent> events;
};

struct ExtImporterLog
{
    std::vector<std::string> opens;
    int32_t movie_id = 0;
    std::vector<std::vector<Zentro::AVStreamSelection>> requests;
    std::vector<std::shared_ptr<ExtClipLog>> clips;
    bool closed = false;
    bool released = false;
};

// A scripted host whose importers (by file and by name) are ext doubles.
class ExtHost : public ScriptedHost
{
public:
    void AddExtImporterForFile(const std::string& path, ExtImporterScript script);
    void AddExtImporterByName(const std::string& name, ExtImporterScript script);

    Zentro::IAVImporter* CreateImporterByName(const char* name) override;
    Zentro::IAVImporter* CreateImporterByFile(const char* path) override;

    std::vector<std::shared_ptr<ExtImporterLog>> ext_importers;

private:
    Zentro::IAVImporter* Make(const std::map<std::string, ExtImporterScript>& scripts,
                              const std::string& key, bool open);

    std::map<std::string, ExtImporterScript> by_file_;
    std::map<std::string, ExtImporterScript> by_name_;
};

} // namespace cliprow_test
