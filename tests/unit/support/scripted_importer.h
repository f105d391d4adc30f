// ScriptedImporter: a host importer with scripted movies and streams, whose sources are
// scripted sources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unit/support/source_script.h"
#include "zentro/interfaces.h"

namespace cliprow_test
{

struct StreamScript
{
    uint32_t kind = Zentro::kStreamVideo;
    int32_t id = 0;
    std::string codec; // empty: no codec name
    uint32_t width = 0, height = 0;
    uint32_t rate_den = 0, rate_num = 0;
    uint32_t aspect = 0;
    uint32_t sample_rate = 0, channels = 0;
    double duration = 0.0; // seconds

    static StreamScript Video(int32_t id, uint32_t width, uint32_t height, uint32_t rate_den,
                              uint32_t rate_num, double duration);
    static StreamScript Audio(int32_t id, uint32_t sample_rate, uint32_t channels, double duration);
};

struct MovieScript
{
    int32_t movie_id = 0;
    std::vector<StreamScript> streams;
    std::string format = "scripted";
};

struct ImporterScript
{
    std::string name = "ScriptedImporter";
    std::vector<MovieScript> movies;
    bool open_succeeds = true;
    uint32_t open_fail_code = 0; // left in the error object when Open fails (0: untouched)
    SourceScript source;         // what CreateSource and CreateSourceExt sources play
    bool create_source_fails = false;
};

struct ExtSourceRequest
{
    int32_t movie_id = 0;
    std::vector<Zentro::AVStreamSelection> selections;
};

struct ImporterLog
{
    std::vector<std::string> opens;           // paths given to Open
    std::vector<uint32_t> movie_info_indices; // GetMovieInfo arguments
    std::vector<ExtSourceRequest> ext_requests;
    uint32_t create_source_calls = 0;
    std::vector<std::shared_ptr<SourceLog>> sources; // logs of the sources it made
    uint32_t releases = 0;
    bool destroyed = false;
};

class ScriptedImporter : public Zentro::IAVImporter
{
public:
    ScriptedImporter(ImporterScript script, std::shared_ptr<ImporterLog> log);
    ScriptedImporter(const ScriptedImporter&) = delete;
    ScriptedImporter& operator=(const ScriptedImporter&) = delete;
    virtual ~ScriptedImporter();

    void* QueryInterface(const char* name) override { return nullptr; }
    void Release() override; // deletes the importer
    const Zentro::AVImporterInfo* GetImporterInfo() override { return &info_; }
    bool Open(const char* path) override;
    bool OpenOther(void* other) override { return false; }
    uint32_t GetMovieCount() override { return static_cast<uint32_t>(script_.movies.size()); }
    // Builds the record afresh (texts and stream array from the C heap, freed on the next call
    // or at destruction); null for a bad index.
    Zentro::AVMovieInfo* GetMovieInfo(uint32_t index) override;
    bool QueryFeature() override { return false; }
    Zentro::IAVSource* CreateSource(int32_t a, int32_t b, int32_t c) override;
    void* CreateCompressedSource(int32_t a, int32_t b, int32_t c) override { return nullptr; }
    void Close() override {}
    Zentro::IAVSource* CreateSourceExt(int32_t movie_id,
                                       const Zentro::AVStreamSelection* selections,
                                       int32_t count) override;

    const ImporterLog& log() const { return *log_; }

private:
    Zentro::IAVSource* MakeSource();

    ImporterScript script_;
    std::shared_ptr<ImporterLog> log_;
    Zentro::AVImporterInfo info_ = {};
    Zentro::AVMovieInfo movie_ = {};
};

} // namespace cliprow_test
