/*
 * Stops a pass-through play before it starts when some of its items name no streams.
 * CheckPassThroughStreams filters the item reports, first by the text of the source and then by
 * asking the host whether the file is a project. For each item left over it opens the source once
 * to learn which streams the host would pick, and turns them into a source string the user can
 * copy. The complaints are gathered and thrown as one error.
 */
#include "tools/crix/ext_streams.h"

#include <cstring>

#include "host/services/source_description.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/item_watch.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

constexpr char kProjectImporter[] = "CliprowImporter";

// Whether the host plays the file with the timeline plug-in (a project nested as a clip): it
// plays every stream without choices.
bool IsProject(HostSession& session, const std::string& path)
{
    QuietHost quiet;
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer(
        session.Host()->CreateImporterByFile(path.c_str()));
    // A file for which no importer can be made counts as no project, so it stays among the items
    // to report. The failed attempt may leave an error behind, which is cleared so that it is not
    // taken for the command's own.
    const Zentro::AVImporterInfo* info = importer ? importer->GetImporterInfo() : nullptr;
    ClearErrorObject();
    return info && info->name && std::strcmp(info->name, kProjectImporter) == 0;
}

// The item's source with the stream choices the host makes when it opens it ("" when it does
// not open).
std::string WithChosenStreams(HostSession& session, const ItemReport& item, int32_t mode)
{
    QuietHost quiet;
    // OpenSource reports the streams it chose through these variables; an id still at -1 means no
    // such stream, and it is left out of the query below.
    int32_t first = 0;
    int32_t video = -1;
    int32_t audio = -1;
    Zentro::BoundaryPtr<Zentro::IAVSource> source(session.Host()->OpenSource(
        item.opened_source.c_str(), item.source_importer.c_str(), &first, &video, &audio, nullptr));
    ClearErrorObject();
    if (!source)
        return std::string();
    // With video 0 and audio 1, a timeline that plays both gives "vstreamid=0&astreamid=1"; an
    // audio-only one gives just "astreamid=1".
    std::string query;
    if (video >= 0 && mode != Zentro::kModeAudioOnly)
        query += "vstreamid=" + std::to_string(video);
    if (audio >= 0 && mode != Zentro::kModeVideoOnly)
        query += (query.empty() ? "" : "&") + std::string("astreamid=") + std::to_string(audio);
    if (query.empty())
        return std::string();
    // The query is added to item.source, the text the item itself carries, although opened_source
    // was what got opened. "a.mp4" continues with "?", and a source that already has a query
    // continues with "&".
    return item.source + (item.source.find('?') == std::string::npos ? "?" : "&") + query;
}

} // namespace

void CheckPassThroughStreams(HostSession& session, const std::vector<ItemReport>& items,
                             int32_t mode)
{
    std::vector<std::string> needs;
    for (const ItemReport& item : items)
    {
        // Items that are missing or play for no time are passed over before the host is asked
        // about them.
        if (item.missing || item.play_duration == 0)
            continue;
        // One selection of either kind is enough to pass. The text is examined first because
        // IsProject has to create an importer, which is then done only for items without
        // selections.
        if (!HostServices::CSourceDescription(item.source).Selections().empty() ||
            IsProject(session, item.opened_source))
            continue;
        // An empty suggestion, from a source that does not open or offers no stream for this mode,
        // only shortens the message; the item is still reported.
        const std::string suggested = WithChosenStreams(session, item, mode);
        needs.push_back(ItemName(item) + " names no streams" +
                        (suggested.empty() ? std::string()
                                           : "; as " + suggested +
                                                 " it plays the streams the "
                                                 "host chooses"));
    }
    if (needs.empty())
        return;
    const std::string rule = "the pass-through source (--ext) plays only the streams an item's "
                             "source names (?vstreamid=ID&astreamid=ID; crix probe FILE lists "
                             "the ids)";
    // The rule is stated once, followed by the items: "rule: first; second; third".
    std::string message = rule + ": " + needs.front();
    for (size_t i = 1; i < needs.size(); ++i)
        message += "; " + needs[i];
    throw CommandError(Zentro::kErrGeneral, message);
}

} // namespace Crix
