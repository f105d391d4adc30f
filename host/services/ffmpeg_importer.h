// CFFmpegImporter ("FFmpegImporter"): every container libavformat opens. Movies are the
// container's programs (CMovieCatalog); sources are CFFmpegAVSource, each with its own handle on
// the file, so they outlive the importer: the first source takes over the handle the importer
// opened and probed, later ones open their own.
//
// CreateSource(movie id, video stream id, audio stream id): -2 picks the movie's first movie or
// stream of the kind, -1 switches the kind off. CreateSourceExt(movie id, selections, count):
// the frames of each selection come with its position as stream index; count 0 chooses the first
// video and the first audio stream. Selection flags are carried but mean nothing here. A movie
// or stream that does not exist fails with kErrHostNoStream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/services/host_importer.h"
#include "host/services/movie_catalog.h"
#include "host/services/probe_cache.h"
#include "host/services/stream_decoder.h"

namespace HostServices
{

class CFFmpegImporter final : public CHostImporter
{
public:
    static constexpr const char* kName = "FFmpegImporter";
    // decode: how sources decode; its thread count applies to sources whose description asks
    // for multithreaded decoding (the others decode without threads).
    // rules: how its files and network sources are opened (host/zentro/media_input.h).
    explicit CFFmpegImporter(const DecodeOptions& decode = DecodeOptions(),
                             const Zentro::MediaInputRules& rules = Zentro::MediaInputRules());

    uint32_t GetMovieCount() override;
    Zentro::AVMovieInfo* GetMovieInfo(uint32_t index) override;
    Zentro::IAVSource* CreateSource(int32_t movie_id, int32_t video_id, int32_t audio_id) override;
    void Close() override;
    Zentro::IAVSource* CreateSourceExt(int32_t movie_id,
                                       const Zentro::AVStreamSelection* selections,
                                       int32_t count) override;

    OpenedSource OpenDescribed(const CSourceDescription& description) override;
    // Opens target as already probed: its movies are catalog's, and the first source takes the
    // container that probing kept (when it is still there: `kept` may be null) or opens the file
    // itself.
    void OpenProbed(const std::string& target, const CMovieCatalog& catalog,
                    std::shared_ptr<CProbeCache::CKeptInput> kept);

protected:
    void OpenFile(const std::string& target) override;

private:
    void RequireOpen() const;
    // decode_ without threads, for sources that do not ask for them.
    DecodeOptions Unthreaded() const;
    // Resolves -2 choices and checks every id against the movie.
    std::vector<Zentro::AVStreamSelection>
    Resolve(const CMovieCatalog& catalog, const MovieEntry& movie,
            std::vector<Zentro::AVStreamSelection> wanted) const;
    class CFFmpegAVSource* MakeSource(int32_t movie_id,
                                      const std::vector<Zentro::AVStreamSelection>& wanted,
                                      const DecodeOptions& decode,
                                      std::vector<Zentro::AVStreamSelection>* used);
    // The source of that movie reading `input`, whose movies `catalog` lists.
    class CFFmpegAVSource* Build(InputPtr input, const CMovieCatalog& catalog, int32_t movie_id,
                                 const std::vector<Zentro::AVStreamSelection>& wanted,
                                 const DecodeOptions& decode,
                                 std::vector<Zentro::AVStreamSelection>* used);

    DecodeOptions decode_;
    Zentro::MediaInputRules rules_;
    std::string target_;
    InputPtr input_; // the probed container until the first source takes it over
    std::shared_ptr<CProbeCache::CKeptInput> kept_; // the same, kept by probing beforehand
    std::unique_ptr<CMovieCatalog> catalog_;
    MovieInfoHolder movie_;
};

} // namespace HostServices
