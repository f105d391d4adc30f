// CReferenceHost: the host services object (IAVHost) of the reference host.
//
// Importers by name: "FFmpegImporter", "ImageImporter" and "CliprowImporter" (the plug-in,
// loaded from beside this library, for nested projects). By file, the importer is chosen from
// the file's content (ChooseImporterForFile) and returned holding the file open.
// OpenSource reads the source description (CSourceDescription): the movie, the stream choices
// (-1 switches a kind off; unnamed video and audio get the movie's first stream of the kind;
// subtitles only when named) and "usemultithreaddecode=1" (frame- and slice-threaded decoding,
// with the thread count of the host's own setting "decodeThreads", or one per core, capped, when
// it is not set or not a count). After a seek, video decoders leave out the non-reference pictures
// before the target unless the host's setting "cheapPreroll" is "0". Sources asking for
// multithreaded decoding also decode ahead of their reader on a thread of their own, as many frames
// as the setting "decodeAhead" says (0: none; kDefaultDecodeAhead when it is not set or not a
// count); the pictures they decode ahead are converted ahead too unless "convertAhead" is "0".
// Files and network sources open under the rules of InputRulesOf (input_rules.h): network
// sources only with the setting "allowNetwork" at "1", bounded by "networkTimeout".
// *first receives the movie's stream count. CreateObject hands processing objects out by
// name. Settings are a name -> text map (SetReferenceHostSetting). The unused slots fail with
// kErrHostUnsupported.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/services/cliprow_plugin_loader.h"
#include "host/services/decoder_shelf.h"
#include "host/services/host_importer.h"
#include "host/services/probe_cache.h"
#include "host/services/step_threads.h"
#include "host/zentro/conversion_ahead.h"
#include "zentro/host.h"

namespace HostServices
{

class CReferenceHost final : public Zentro::IAVHost
{
public:
    static constexpr const char* kDecodeThreadsSetting = "decodeThreads";
    static constexpr const char* kCheapPrerollSetting = "cheapPreroll";
    static constexpr const char* kDecodeAheadSetting = "decodeAhead";
    static constexpr const char* kConvertAheadSetting = "convertAhead";
    static constexpr const char* kShelvedDecodersSetting = "keptDecoders";
    static constexpr int kDefaultShelvedDecoders = 1;
    static constexpr int kMaxShelvedDecoders = 8;

    // Sets (value not null) or removes a setting.
    void SetSetting(const std::string& name, const char* value);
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
    // The decoding threads the "decodeThreads" setting asks for; 0 when it asks for none.
    int DecodeThreads() const;
    // The setting's count when it is one within [least, most]; -1 otherwise.
    int CountSetting(const char* name, long least, long most) const;
    // A new, unopened importer of that name; raises kErrHostUnsupported for unknown names.
    Zentro::IAVImporter* MakeImporter(const std::string& name);
    std::unique_ptr<CHostImporter> MakeHostImporter(const std::string& name);
    OpenedSource OpenNestedProject(const CSourceDescription& description);

    std::map<std::string, std::string> settings_;
    // Video decoders of released sources, for the next source of the same description; made
    // with the host, so that the threads its sources open on share it without a race.
    const std::shared_ptr<CDecoderShelf> shelf_ =
        std::make_shared<CDecoderShelf>(kDefaultShelvedDecoders);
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
