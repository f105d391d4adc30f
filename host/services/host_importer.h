// CHostImporter: what the host's own importers add to IAVImporter so that OpenSource can open a
// source description in one step, and the slots every host importer answers alike (no extra
// interfaces, no features, no OpenOther, no compressed sources; Open runs OpenFile under the
// host guard; Release deletes the importer).
#pragma once

#include <cstdint>
#include <string>

#include "host/services/source_description.h"
#include "zentro/interfaces.h"

namespace HostServices
{

struct OpenedSource
{
    Zentro::IAVSource* source = nullptr; // owned by the caller
    int32_t stream_count = 0;            // streams of the opened movie
    int32_t video_id = Zentro::kStreamOff;
    int32_t audio_id = Zentro::kStreamOff;
    Zentro::AVMovieInfo* movie = nullptr; // owned by the source
};

class CHostImporter : public Zentro::IAVImporter
{
public:
    // `info` is the importer's static description; it must outlive the library's use of it
    // and its name is the module errors are recorded under.
    explicit CHostImporter(const Zentro::AVImporterInfo& info) : info_(info) {}
    virtual ~CHostImporter() = default;

    void* QueryInterface(const char* name) override;
    void Release() override;
    const Zentro::AVImporterInfo* GetImporterInfo() override { return &info_; }
    bool Open(const char* path) override;
    bool OpenOther(void* other) override;
    bool QueryFeature() override { return false; }
    void* CreateCompressedSource(int32_t a, int32_t b, int32_t c) override;

    // Opens the description's file and makes the source it describes. Raises Zentro::CHostError.
    virtual OpenedSource OpenDescribed(const CSourceDescription& description) = 0;

protected:
    // Replaces whatever is open with `path`. Raises Zentro::CHostError.
    virtual void OpenFile(const std::string& path) = 0;
    // The module name errors of this importer are recorded under.
    const char* Where() const { return info_.name; }

private:
    const Zentro::AVImporterInfo& info_;
};

} // namespace HostServices
