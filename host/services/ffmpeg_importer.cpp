// The FFmpeg importer.
#include "host/services/ffmpeg_importer.h"

#include "host/services/ffmpeg_av_source.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// Turns a file, or a container probed earlier, into movie descriptions and decoded sources. Both
// ways of opening call Close first and then fill catalog_ and target_, with the container in
// input_ or kept_. CreateSource, CreateSourceExt and OpenDescribed differ in how they gather the
// selections and decode options; all three go through MakeSource, which picks the container, and
// Build, which resolves the selections and constructs the source.
const Zentro::AVImporterInfo kInfo{sizeof(Zentro::AVImporterInfo), CFFmpegImporter::kName,
                                   0x01000000u, 0, 0};

} // namespace

CFFmpegImporter::CFFmpegImporter(const DecodeOptions& decode, const Zentro::MediaInputRules& rules)
    : CHostImporter(kInfo), decode_(decode), rules_(rules)
{
}

void CFFmpegImporter::OpenFile(const std::string& target)
{
    // Closing first means that a failed opening leaves the importer closed, not on the old file.
    // As this clears target_, the argument must not be a reference to target_ itself.
    Close();
    InputPtr input = OpenInput(target, rules_);
    // The catalog is built while the container is still in the local handle: if this raises, no
    // member has been set. Moving the handle afterwards leaves the container at the same address.
    catalog_ = std::make_unique<CMovieCatalog>(input.get());
    input_ = std::move(input);
    target_ = target;
}

void CFFmpegImporter::OpenProbed(const std::string& target, const CMovieCatalog& catalog,
                                 std::shared_ptr<CProbeCache::CKeptInput> kept)
{
    Close();
    // The catalog is copied, so the importer does not depend on the caller's. No container is
    // opened here: input_ stays empty until MakeSource asks kept_ for one.
    catalog_ = std::make_unique<CMovieCatalog>(catalog);
    kept_ = std::move(kept);
    target_ = target;
}

void CFFmpegImporter::RequireOpen() const
{
    // catalog_ is what marks the importer as open. input_ cannot serve for that, being empty after
    // OpenProbed and again once the first source has taken it.
    if (!catalog_)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "the importer has no file open");
}

uint32_t CFFmpegImporter::GetMovieCount()
{
    return catalog_ ? static_cast<uint32_t>(catalog_->Count()) : 0;
}

Zentro::AVMovieInfo* CFFmpegImporter::GetMovieInfo(uint32_t index)
{
    return Zentro::HostGuarded<Zentro::AVMovieInfo*>(
        nullptr, Where(),
        [&]
        {
            RequireOpen();
            // The index is a position from 0 to Count() - 1, not the movie id that the Create
            // calls take.
            if (index >= catalog_->Count())
                Zentro::RaiseHostError(Zentro::kErrBadIndex, "Bad movie index");
            // One description serves every call, so the next GetMovieInfo or Close overwrites what
            // an earlier returned pointer shows.
            Zentro::ResetMovieInfo(&movie_.info);
            catalog_->Describe(catalog_->At(index), &movie_.info);
            return &movie_.info;
        });
}

void CFFmpegImporter::Close()
{
    Zentro::ResetMovieInfo(&movie_.info);
    // From here on MakeSource and GetMovieInfo raise until the next opening. Sources already made
    // hold their own containers and are not affected.
    catalog_.reset();
    input_.reset();
    kept_.reset();
    target_.clear();
}

std::vector<Zentro::AVStreamSelection>
CFFmpegImporter::Resolve(const CMovieCatalog& catalog, const MovieEntry& movie,
                         std::vector<Zentro::AVStreamSelection> wanted) const
{
    // An empty list stands for the first video and the first audio stream, in that order, so video
    // gets position 0 and audio position 1.
    if (wanted.empty())
        wanted = {{Zentro::kStreamNotChosen, Zentro::kStreamVideo, false},
                  {Zentro::kStreamNotChosen, Zentro::kStreamAudio, false}};
    bool any = false;
    for (Zentro::AVStreamSelection& s : wanted)
    {
        if (s.kind < Zentro::kStreamVideo || s.kind > Zentro::kStreamSubtitle)
            Zentro::RaiseHostError(Zentro::kErrHostNoStream, "stream kind %u is not known", s.kind);
        // The "not chosen" value is negative too, so it must be tested before the general negative
        // case, which would switch the stream off. Subtitles are never picked by themselves: left
        // unchosen, they are off.
        if (s.id == Zentro::kStreamNotChosen)
            s.id = s.kind == Zentro::kStreamSubtitle ? Zentro::kStreamOff
                                                     : catalog.FirstStreamOfKind(movie, s.kind);
        else if (s.id < 0)
            s.id = Zentro::kStreamOff;
        else if (!catalog.HasStream(movie, s.id, s.kind))
            Zentro::RaiseHostError(Zentro::kErrHostNoStream,
                                   "%s: movie %d has no stream %d of kind %u", target_.c_str(),
                                   movie.id, s.id, s.kind);
        // Entries that are off stay in the list, so the others keep their positions: with video
        // off and audio stream 1 wanted, the audio frames still come with stream index 1.
        any = any || s.id >= 0;
    }
    // A list in which everything is off is refused here, before a source is built.
    if (!any)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "%s: no stream to decode",
                               target_.c_str());
    return wanted;
}

CFFmpegAVSource* CFFmpegImporter::MakeSource(int32_t movie_id,
                                             const std::vector<Zentro::AVStreamSelection>& wanted,
                                             const DecodeOptions& decode,
                                             std::vector<Zentro::AVStreamSelection>* used)
{
    RequireOpen();
    // Opening and probing a container costs about as much as decoding a few frames, and a
    // timeline item makes one source per importer: the first source takes over the container
    // the importer probed (nothing has read from it since, so it reads as a fresh handle would).
    // Every later source reads through a handle of its own, since sources outlive the importer.
    if (!input_ && kept_)
        input_ = kept_->Take();
    // Take may come back empty, in which case the file is opened anew below. Either way kept_ is
    // let go, so the kept container is asked for only once.
    kept_.reset();
    // The move empties input_ even if Build then raises, for a wrong movie id for instance; the
    // next call opens the file itself.
    if (input_)
        return Build(std::move(input_), *catalog_, movie_id, wanted, decode, used);
    InputPtr input = OpenInput(target_, rules_);
    // A new handle gets a catalog made from itself, so the movie and its streams are looked up in
    // the container that the source will read.
    const CMovieCatalog catalog(input.get());
    return Build(std::move(input), catalog, movie_id, wanted, decode, used);
}

CFFmpegAVSource* CFFmpegImporter::Build(InputPtr input, const CMovieCatalog& catalog,
                                        int32_t movie_id,
                                        const std::vector<Zentro::AVStreamSelection>& wanted,
                                        const DecodeOptions& decode,
                                        std::vector<Zentro::AVStreamSelection>* used)
{
    const MovieEntry* movie = catalog.Find(movie_id);
    if (!movie)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "%s has no movie %d", target_.c_str(),
                               movie_id);
    *used = Resolve(catalog, *movie, wanted);
    // The source gets the resolved list, the same one the caller sees through used, so both agree
    // on the positions. The caller owns the new source.
    return new CFFmpegAVSource(std::move(input), catalog, *movie, *used, decode);
}

DecodeOptions CFFmpegImporter::Unthreaded() const
{
    // Works on a copy, so decode_ keeps its settings for sources that do ask for threads. With
    // ahead at 0 the source does not start its decoding-ahead thread.
    DecodeOptions options = decode_;
    options.threads = 1;
    options.ahead = 0;
    return options;
}

Zentro::IAVSource* CFFmpegImporter::CreateSource(int32_t movie_id, int32_t video_id,
                                                 int32_t audio_id)
{
    return Zentro::HostGuarded<Zentro::IAVSource*>(
        nullptr, Where(),
        [&]
        {
            // MakeSource needs a place for the resolved list, but nothing reads it here. Both
            // kinds are always passed, so the default for an empty list does not apply, and -1 for
            // both fails with kErrHostNoStream.
            std::vector<Zentro::AVStreamSelection> used;
            return MakeSource(
                movie_id,
                {{video_id, Zentro::kStreamVideo, false}, {audio_id, Zentro::kStreamAudio, false}},
                Unthreaded(), &used);
        });
}

Zentro::IAVSource* CFFmpegImporter::CreateSourceExt(int32_t movie_id,
                                                    const Zentro::AVStreamSelection* selections,
                                                    int32_t count)
{
    return Zentro::HostGuarded<Zentro::IAVSource*>(
        nullptr, Where(),
        [&]
        {
            // A null pointer is accepted when count is 0 or less: the list then stays empty, and
            // Resolve chooses the first video and audio.
            if (count > 0 && !selections)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            std::vector<Zentro::AVStreamSelection> wanted;
            for (int32_t i = 0; i < count; ++i)
                wanted.push_back(selections[i]);
            std::vector<Zentro::AVStreamSelection> used;
            return MakeSource(movie_id, wanted, Unthreaded(), &used);
        });
}

OpenedSource CFFmpegImporter::OpenDescribed(const CSourceDescription& description)
{
    // An importer that is already open, as after OpenProbed, is used as it is, without comparing
    // its target with the description's.
    if (!catalog_)
        OpenFile(description.OpenTarget());
    std::vector<Zentro::AVStreamSelection> wanted = description.Selections();
    // Kinds the description leaves open are added at the end, so the selections it does list keep
    // their positions.
    if (description.StreamId(Zentro::kStreamVideo) == Zentro::kStreamNotChosen)
        wanted.push_back({Zentro::kStreamNotChosen, Zentro::kStreamVideo, false});
    if (description.StreamId(Zentro::kStreamAudio) == Zentro::kStreamNotChosen)
        wanted.push_back({Zentro::kStreamNotChosen, Zentro::kStreamAudio, false});
    std::vector<Zentro::AVStreamSelection> used;
    // The source is held by a smart pointer until the result is complete, so an exception on the
    // way deletes it.
    std::unique_ptr<CFFmpegAVSource> source(MakeSource(
        description.MovieId(), wanted,
        description.IntParam("usemultithreaddecode", 0) != 0 ? decode_ : Unthreaded(), &used));
    OpenedSource opened;
    // Points into the source, so it is valid only as long as the source lives.
    opened.movie = source->MovieInfo();
    opened.stream_count = static_cast<int32_t>(opened.movie->stream_count);
    for (const Zentro::AVStreamSelection& s : used)
    {
        // The first stream of each kind is reported: video streams 0 and 3 give 0. An entry that
        // is off leaves the field at kStreamOff, so a later one can still fill it.
        if (s.kind == Zentro::kStreamVideo && opened.video_id == Zentro::kStreamOff)
            opened.video_id = s.id;
        if (s.kind == Zentro::kStreamAudio && opened.audio_id == Zentro::kStreamOff)
            opened.audio_id = s.id;
    }
    // Ownership passes to the caller here.
    opened.source = source.release();
    return opened;
}

} // namespace HostServices
