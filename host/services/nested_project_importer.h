// CNestedProjectImporter: the plug-in's importer as the host hands it out (by name or by file),
// so that every nested project is opened and read inside the thread's nesting chain
// (project_nesting.h). Open refuses a project that contains itself or nests too deep, and fails
// when the plug-in reports a bad project through the error object (the plug-in's own Open stays
// true then); the sources it makes are wrapped to enter the chain while they read. Everything
// else goes to the plug-in's importer unchanged.
#pragma once

#include <string>

#include "host/services/project_nesting.h"
#include "zentro/interfaces.h"

namespace HostServices
{

class CNestedProjectImporter final : public Zentro::IAVImporter
{
public:
    // Takes the plug-in's importer.
    explicit CNestedProjectImporter(Zentro::IAVImporter* inner);
    ~CNestedProjectImporter();

    void* QueryInterface(const char* name) override { return inner_->QueryInterface(name); }
    void Release() override { delete this; }
    const Zentro::AVImporterInfo* GetImporterInfo() override { return inner_->GetImporterInfo(); }
    bool Open(const char* path) override;
    bool OpenOther(void* other) override { return inner_->OpenOther(other); }
    uint32_t GetMovieCount() override { return inner_->GetMovieCount(); }
    Zentro::AVMovieInfo* GetMovieInfo(uint32_t index) override
    {
        return inner_->GetMovieInfo(index);
    }
    bool QueryFeature() override { return inner_->QueryFeature(); }
    Zentro::IAVSource* CreateSource(int32_t a, int32_t b, int32_t c) override;
    void* CreateCompressedSource(int32_t a, int32_t b, int32_t c) override
    {
        return inner_->CreateCompressedSource(a, b, c);
    }
    void Close() override { inner_->Close(); }
    Zentro::IAVSource* CreateSourceExt(int32_t movie_id,
                                       const Zentro::AVStreamSelection* selections,
                                       int32_t count) override;

    // The opened project's file.
    const FileIdentity& Identity() const { return identity_; }

private:
    Zentro::IAVImporter* inner_;
    std::string path_;
    FileIdentity identity_;
};

} // namespace HostServices
