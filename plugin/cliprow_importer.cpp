/*
 * Serves the host's importer calls from one timeline and one movie record. Open empties both and
 * loads a project, GetMovieInfo describes the timeline as it stands, and the factories at the end
 * build the sources that play it. Calls that can fail run inside a guard, which turns a raised
 * error into the fallback value given as its first argument. Because the host can reach the
 * timeline through QueryInterface and edit it, descriptions and sources are made on request and
 * not kept up to date by themselves.
 */
#include "plugin/cliprow_importer.h"

#include <cstring>

#include "base/guard.h"
#include "composite/cliprow_av_source.h"
#include "composite/cliprow_av_source2.h"
#include "plugin/movie_info_builder.h"

namespace Zentro
{

namespace
{

const AVImporterInfo kImporterInfo = {sizeof(AVImporterInfo), "CliprowImporter", 0x01000000u, 0x11u,
                                      0u};

} // namespace

// movie_() value-initialises the record, so the first ResetMovieInfo, which may come from Open or
// the destructor, finds null pointers and not garbage.
CCliprowImporter::CCliprowImporter(IAVHost* host) : host_(host), movie_(), timeline_(host) {}

CCliprowImporter::~CCliprowImporter()
{
    // The current source belongs to whoever received it; it plays its own timeline copy.
    ResetMovieInfo(&movie_);
}

void* CCliprowImporter::QueryInterface(const char* name)
{
    // The return type is spelled out because the branches return different pointer types, from
    // which the compiler could not deduce one.
    return CLIPROW_GUARD(static_cast<void*>(nullptr),
                         [&]() -> void*
                         {
                             if (!name)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             if (std::strcmp(name, "ICliprowTimeLine") == 0)
                                 return static_cast<ICliprowTimeLine*>(&timeline_);
                             // The cast selects the IUpdateCRAVSource base, whose address differs
                             // from that of the IAVImporter base. The caller must convert the void
                             // pointer back to exactly this interface.
                             if (std::strcmp(name, "IUpdateCRAVSource") == 0)
                                 return static_cast<IUpdateCRAVSource*>(this);
                             // The name is passed as an argument, not as the format, so a percent
                             // sign in it stays plain text.
                             CLIPROW_RAISE(kErrNotImplemented, "%s", name);
                         });
}

void CCliprowImporter::Release()
{
    // Needs an importer allocated with new, as CreateImporter does; no member may be used after
    // this.
    CLIPROW_GUARD_VOID([&] { delete this; });
}

const AVImporterInfo* CCliprowImporter::GetImporterInfo()
{
    return &kImporterInfo;
}

bool CCliprowImporter::Open(const char* path)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // Closing first means a null path leaves an empty timeline and still
                             // returns true, and that nothing of the previous project remains
                             // under the new one.
                             Close();
                             // Load reports a bad project only through the error object; Open stays
                             // true.
                             if (path)
                                 timeline_.Load(path);
                             return true;
                         });
}

bool CCliprowImporter::OpenOther(void*)
{
    // Without the explicit bool the lambda, which has no return statement, would be deduced as
    // void and not match the fallback.
    return CLIPROW_GUARD(false,
                         [&]() -> bool { CLIPROW_RAISE(kErrNotImplemented, "Not implement"); });
}

uint32_t CCliprowImporter::GetMovieCount()
{
    return 1;
}

AVMovieInfo* CCliprowImporter::GetMovieInfo(uint32_t index)
{
    return CLIPROW_GUARD(static_cast<AVMovieInfo*>(nullptr),
                         [&]
                         {
                             // Keeps in step with GetMovieCount: one movie, so index 0 is the one
                             // accepted.
                             if (index != 0)
                                 CLIPROW_RAISE(kErrBadIndex, "Bad movie index");
                             // BuildMovieInfo overwrites the pointers in the record, so the old
                             // ones have to be dropped first. The same record is returned on each
                             // successful call, so an earlier result changes with it.
                             ResetMovieInfo(&movie_);
                             BuildMovieInfo(timeline_, &movie_);
                             return &movie_;
                         });
}

bool CCliprowImporter::QueryFeature()
{
    return false;
}

IAVSource* CCliprowImporter::CreateSource(int32_t, int32_t, int32_t)
{
    return CLIPROW_GUARD(static_cast<IAVSource*>(nullptr),
                         [&]
                         {
                             IAVSource* source = MakeSequentialSource();
                             if (!source)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             current_source_ = source;
                             return source;
                         });
}

void* CCliprowImporter::CreateCompressedSource(int32_t, int32_t, int32_t)
{
    return CLIPROW_GUARD(static_cast<void*>(nullptr),
                         [&]() -> void*
                         { CLIPROW_RAISE(kErrNotImplemented, "IAVCompressedSource"); });
}

void CCliprowImporter::Close()
{
    // Pointers obtained from GetMovieInfo now see the reset record, so the host must have finished
    // with them.
    ResetMovieInfo(&movie_);
    timeline_.Clear();
}

IAVSource* CCliprowImporter::CreateSourceExt(int32_t, const AVStreamSelection*, int32_t)
{
    return CLIPROW_GUARD(static_cast<IAVSource*>(nullptr), [&] { return MakeExtendedSource(); });
}

IAVSource* CCliprowImporter::Update()
{
    return CLIPROW_GUARD(static_cast<IAVSource*>(nullptr),
                         [&]
                         {
                             if (!current_source_)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             // The caller gave the old source up to Update; forget it before
                             // anything can fail so that it is never destroyed twice.
                             IAVSource* old_source = current_source_;
                             current_source_ = nullptr;
                             DestroySequentialSource(old_source);
                             IAVSource* source = MakeSequentialSource();
                             if (!source)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             current_source_ = source;
                             return source;
                         });
}

// ---- composite source factories ---------------------------------------------------------------

IAVSource* CCliprowImporter::MakeSequentialSource()
{
    // The source gets the timeline as it is at this moment; edits made later need a new source to
    // be heard or seen.
    return new CCliprowAVSource(host_, timeline_);
}

IAVSource* CCliprowImporter::MakeExtendedSource()
{
    return new CCliprowAVSource2(host_, timeline_);
}

// The cast is unchecked, so source must come from MakeSequentialSource; one from
// MakeExtendedSource must not be passed here.
void CCliprowImporter::DestroySequentialSource(IAVSource* source)
{
    // Destroyed directly (destructor, then memory), not through Release: sources made here have
    // no other owner once Update takes them back.
    delete static_cast<CCliprowAVSource*>(source);
}

} // namespace Zentro
