// CImageImporter ("ImageImporter"): a still picture (any format libavformat reads as pictures:
// PNG, JPEG, BMP, TIFF, WebP, ...; read as what its content is, whatever its name says) as one
// movie (id 0) with one video stream (id 0) of no length of its own (duration 0): an item plays
// it for as long as its trim says. Sources are CImageAVSource over a reference to the picture
// decoded at Open.
#pragma once

#include <string>

#include "host/services/av_pointers.h"
#include "host/services/host_importer.h"
#include "host/services/movie_catalog.h"

namespace HostServices
{

class CImageImporter final : public CHostImporter
{
public:
    static constexpr const char* kName = "ImageImporter";
    // rules: how its files are opened (host/zentro/media_input.h).
    explicit CImageImporter(const Zentro::MediaInputRules& rules = Zentro::MediaInputRules());

    uint32_t GetMovieCount() override { return picture_ ? 1 : 0; }
    Zentro::AVMovieInfo* GetMovieInfo(uint32_t index) override;
    Zentro::IAVSource* CreateSource(int32_t movie_id, int32_t video_id, int32_t audio_id) override;
    void Close() override;
    Zentro::IAVSource* CreateSourceExt(int32_t movie_id,
                                       const Zentro::AVStreamSelection* selections,
                                       int32_t count) override;

    OpenedSource OpenDescribed(const CSourceDescription& description) override;

protected:
    void OpenFile(const std::string& path) override;

private:
    // Checks the movie and stream choices against the one movie and stream.
    Zentro::IAVSource* MakeSource(int32_t movie_id, int32_t video_id);

    Zentro::MediaInputRules rules_;
    FramePtr picture_;
    std::string codec_name_;
    MovieInfoHolder movie_;
};

} // namespace HostServices
