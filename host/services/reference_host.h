// CReferenceHost: the host services object (IAVHost) of the reference host.
//
// Importers by name: "FFmpegImporter", "ImageImporter" and "CliprowImporter" (the plug-in,
// loaded from beside this library, for nested projects). By file, the importer is chosen from
// the file's content (ChooseImporterForFile) and returned holding the file open.
// OpenSource reads the source description (CSourceDescription): the movie, the stream choices
// (-1 switches a kind off; unnamed video and audio get the movie's first stream of the kind;
// subtitles only when named) and "usemultithreaddecode=1" (frame- and slice-threaded decoding,
// on as many threads as the setting decodeThreads says). How its sources decode, decode ahead,
// keep decoders and open network media follows its settings (host_settings.h, read when an
// importer is made); GetSetting gives each as text (HostSettingText). *first receives the
// movie's stream count. CreateObject hands processing objects out by name. The unused slots
// fail with kErrHostUnsupported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/services/cliprow_plugin_loader.h"
#include "host/services/decoder_shelf.h"
#include "host/services/host_importer.h"
#include "host/services/host_settings.h"
#include "host/services/probe_cache.h"
#include "host/services/step_threads.h"
#include "host/zentro/conversion_ahead.h"
#include "zentro/host.h"

namespace HostServices
{

class CReferenceHost final : public Zentro::IAVHost
{
public:
    // Sets a setting from text (null: back to its default); raises kErrHostUnsupported for a
    // name or value the settings table refuses (SetHostSetting), leaving the settings alone.
    void SetSetting(const std::string& name, const char* value);
    const HostSettings& Settings() const { return settings_; }
    // Probes media files side by side on at most `threads` threads (CProbeCache), so that
    // importers by file of these paths describe them without opening them again; for a program
    // about to open a project of many distinct files. Returns the count of paths kept.
    size_t PrefetchProbes(const std::vector<std::string>& paths, int threads);

    void* Reserved0() override { return Unsupported(0); }
    Zentro::IAVImporter* CreateImporterByName(const char* name) override;
    Zentro::IAVImporter* CreateImporterByFile(const char* path) override;
    void* Reserved3() override { return Unsupported(3); }
    void* Reserved4() override { return Unsupported(4); }
    void* Reserved5() override { return Unsupported(5); }
    Zentro::IAVSource* OpenSource(const char* description, const char* importer, int32_t* first,
                                  int32_t* video_id, int32_t* audio_id,
                                  Zentro::AVMovieInfo** movie) override;
    void* Reserved7() override { return Unsupported(7); }
    void* Reserved8() override { return Unsupported(8); }
    Zentro::IAVVideoObject* CreateObject(const char* name) override;
    void* Reserved10() override { return Unsupported(10); }
    void* Reserved11() override { return Unsupported(11); }
    void* Reserved12() override { return Unsupported(12); }
    void* Reserved13() override { return Unsupported(13); }
    void* Reserved14() override { return Unsupported(14); }
    void* Reserved15() override { return Unsupported(15); }
    void* Reserved16() override { return Unsupported(16); }
    void* Reserved17() override { return Unsupported(17); }
    bool GetSetting(const char* name, char* buffer, uint32_t* length) override;

private:
    void* Unsupported(int slot);
    // A new, unopened importer of that name; raises kErrHostUnsupported for unknown names.
    Zentro::IAVImporter* MakeImporter(const std::string& name);
    std::unique_ptr<CHostImporter> MakeHostImporter(const std::string& name);
    // Opens the FFmpeg importer as probed when path was prefetched and has not changed since
    // (its first source then reads the container probing kept, if any); false when it was not.
    bool UseProbe(const std::string& path, CHostImporter* ffmpeg_importer);
    OpenedSource OpenNestedProject(const CSourceDescription& description);

    HostSettings settings_;
    // Video decoders of released sources, for the next source of the same description; made
    // with the host, so that the threads its sources open on share it without a race.
    const std::shared_ptr<CDecoderShelf> shelf_ =
        std::make_shared<CDecoderShelf>(static_cast<size_t>(settings_.kept_decoders));
    // What readers of its sources convert pictures to: one for all, as a timeline converts
    // every clip to its own format and size.
    const std::shared_ptr<Zentro::CConversionAhead> conversion_ =
        std::make_shared<Zentro::CConversionAhead>();
    // The threads its sources decode ahead on, from one source to the next.
    const std::shared_ptr<CStepThreads> step_threads_ = std::make_shared<CStepThreads>();
    CProbeCache probes_;
    CCliprowPluginLoader plugin_;
};

} // namespace HostServices
