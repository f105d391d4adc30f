// ScriptedHost: the host services object of the unit tests. A test registers what each path,
// importer name, source description and object name gives; the host records every call.
//
// Including this header gives the whole scripted platform: frames, sources, importers,
// processing objects, the A/V base library stand-ins and the live-object counters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "unit/support/fake_zentro.h"
#include "unit/support/live_objects.h"
#include "unit/support/scripted_audio_frame.h"
#include "unit/support/scripted_importer.h"
#include "unit/support/scripted_source.h"
#include "unit/support/scripted_video_frame.h"
#include "unit/support/scripted_video_object.h"
#include "zentro/host.h"

namespace cliprow_test
{

// How OpenSource answers for one description.
struct OpenScript
{
    SourceScript source;
    bool fails = false;
    uint32_t fail_code = 0; // left in the error object on failure (0: untouched)
    std::string fail_message = "scripted open failure";
    int32_t video_id = 0; // reported when the source has video and it is not switched off
    int32_t audio_id = 1;
};

struct OpenSourceCall
{
    std::string description;
    std::string importer;
    bool movie_requested = false;
    std::shared_ptr<SourceLog> log; // the opened source's log; null when the open failed
    int32_t video_id = -1;          // what was reported
    int32_t audio_id = -1;
};

class ScriptedHost : public Zentro::IAVHost
{
public:
    ScriptedHost() = default;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;
    virtual ~ScriptedHost() = default;

    // ---- scripting ----
    void AddImporterForFile(const std::string& path, ImporterScript script);
    void AddImporterByName(const std::string& name, ImporterScript script);
    // The description is matched exactly, then by its path (the text before "?"), then as
    // the longest registered prefix.
    void AddSource(const std::string& description_or_prefix, OpenScript script);
    void AddSource(const std::string& description_or_prefix, SourceScript source);
    void AddObject(const std::string& name, ObjectScript script = ObjectScript());
    void SetSetting(const std::string& name, const std::string& value);
    // Failure codes left in the error object for unknown files, descriptions and names
    // (0: the error object is left untouched).
    uint32_t unknown_source_code = 0;
    uint32_t unknown_importer_code = 0;

    // ---- what was asked ----
    std::vector<OpenSourceCall> open_calls;
    std::vector<std::string> importer_by_file_calls;
    std::vector<std::string> importer_by_name_calls;
    std::vector<std::shared_ptr<ImporterLog>> importers; // logs of importers handed out
    std::vector<std::string> object_calls;               // CreateObject names, also unknown
    std::vector<std::shared_ptr<ObjectLog>> objects;     // logs of objects handed out
    std::vector<std::string> setting_calls;
    // The log of the last object made with that name, or null.
    ObjectLog* LastObject(const std::string& name) const;

    // ---- IAVHost ----
    void* Reserved0() override { return nullptr; }
    Zentro::IAVImporter* CreateImporterByName(const char* name) override;
    Zentro::IAVImporter* CreateImporterByFile(const char* path) override;
    void* Reserved3() override { return nullptr; }
    void* Reserved4() override { return nullptr; }
    void* Reserved5() override { return nullptr; }
    // Reports -1 for a kind the source lacks or that the description switches off
    // ("vstreamid" / "astreamid" with a negative value); a switched-off kind is not delivered.
    Zentro::IAVSource* OpenSource(const char* description, const char* importer, int32_t* first,
                                  int32_t* video_id, int32_t* audio_id,
                                  Zentro::AVMovieInfo** movie) override;
    void* Reserved7() override { return nullptr; }
    void* Reserved8() override { return nullptr; }
    Zentro::IAVVideoObject* CreateObject(const char* name) override;
    void* Reserved10() override { return nullptr; }
    void* Reserved11() override { return nullptr; }
    void* Reserved12() override { return nullptr; }
    void* Reserved13() override { return nullptr; }
    void* Reserved14() override { return nullptr; }
    void* Reserved15() override { return nullptr; }
    void* Reserved16() override { return nullptr; }
    void* Reserved17() override { return nullptr; }
    bool GetSetting(const char* name, char* buffer, uint32_t* length) override;

private:
    const OpenScript* FindSource(const std::string& description) const;
    Zentro::IAVImporter* MakeImporter(const std::map<std::string, ImporterScript>& scripts,
                                      const std::string& key);

    std::map<std::string, ImporterScript> importers_by_file_;
    std::map<std::string, ImporterScript> importers_by_name_;
    std::map<std::string, OpenScript> sources_;
    std::map<std::string, ObjectScript> objects_;
    std::map<std::string, std::string> settings_;
};

// Removes the events of the switched-off kinds of a script (the host does this when a
// description turns a stream off).
SourceScript WithoutKinds(SourceScript script, bool drop_video, bool drop_audio);

} // namespace cliprow_test
