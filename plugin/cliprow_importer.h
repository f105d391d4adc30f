// CCliprowImporter: the importer the plug-in hands the host. It owns one timeline, shows it to
// the host as a single movie of raw streams and makes the composite sources that play it.
#pragma once

#include <cstdint>
#include <memory>

#include "timeline/cliprow_timeline.h"
#include "zentro/host.h"

namespace Zentro
{

class CCurrentSourceLink;

class CCliprowImporter : public IAVImporter, public IUpdateCRAVSource
{
public:
    // host is not owned; it must outlive the importer and every source made from it.
    explicit CCliprowImporter(IAVHost* host);
    CCliprowImporter(const CCliprowImporter&) = delete;
    CCliprowImporter& operator=(const CCliprowImporter&) = delete;

    // ---- IAVImporter (table order) ---------------------------------------------------------
    // "ICliprowTimeLine": the timeline; "IUpdateCRAVSource": this importer's update view. Any
    // other name fails with 10021009 and the name as the message.
    void* QueryInterface(const char* name) override;
    // Deletes the importer; sources made from it keep working.
    void Release() override;
    // The static record, valid for the life of the library.
    const AVImporterInfo* GetImporterInfo() override;
    // Closes, then loads path into the timeline (unless null). True even when the project is
    // bad: the reader's error is then only in the thread's error object.
    bool Open(const char* path) override;
    // Refused: 10021009 "Not implement".
    bool OpenOther(void* other) override;
    // Always 1.
    uint32_t GetMovieCount() override;
    // Index 0: the description rebuilt from the timeline's current state, owned by the importer
    // until the next GetMovieInfo, Close, Open or Release. Other indices: 10021000.
    AVMovieInfo* GetMovieInfo(uint32_t index) override;
    bool QueryFeature() override;
    // A sequential composite source playing a copy of the timeline; it becomes the current
    // source that Update replaces. Owned by the caller (Release) unless Update replaces it.
    IAVSource* CreateSource(int32_t a, int32_t b, int32_t c) override;
    // Refused: 10021009 "IAVCompressedSource".
    void* CreateCompressedSource(int32_t a, int32_t b, int32_t c) override;
    // Resets the movie description and clears the timeline. No guard.
    void Close() override;
    // The pass-through composite source; owned by the caller and never touched by Update.
    IAVSource* CreateSourceExt(int32_t movie_id, const AVStreamSelection* selections,
                               int32_t count) override;
    virtual ~CCliprowImporter();

    // ---- IUpdateCRAVSource -----------------------------------------------------------------
    // Destroys the current source and returns a new one from the edited timeline (which the
    // importer keeps as current). 10021003 "Bad pointer" when there is no current source, also
    // when the host has released it.
    IAVSource* Update() override;

private:
    // The factories of the two composite sources, each a copy of the timeline's current state.
    IAVSource* MakeSequentialSource();
    IAVSource* MakeExtendedSource();
    // Destroys a source made by MakeSequentialSource.
    static void DestroySequentialSource(IAVSource* source);

    IAVHost* host_;
    AVMovieInfo movie_;
    CCliprowTimeLine timeline_;
    // The last sequential source made, not owned (handed to the caller); the link is shared
    // with that source, which clears it when the host releases it.
    std::shared_ptr<CCurrentSourceLink> current_source_;
};

} // namespace Zentro
