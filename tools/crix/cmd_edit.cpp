// crix edit PROJECT ACTION ...: builds or changes a project through the timeline's editing
// interface (ICliprowTimeLine) and saves it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "host/services/source_description.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/crix_log.h"
#include "tools/crix/edit_check.h"
#include "tools/crix/edit_item_options.h"
#include "tools/crix/edit_timeline_options.h"
#include "tools/crix/edit_watermark_options.h"
#include "tools/crix/item_examiner.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_file.h"
#include "tools/crix/project.h"
#include "tools/crix/project_inputs.h"
#include "tools/crix/project_lock.h"
#include "tools/crix/project_paths.h"
#include "utils/item_length.h"
#include "utils/source_path.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

// The options that take a path (besides the positional sources).
const char* const kPathOptions[] = {"subtitles", "replace-audio", "mask", "mask-ring"};

// Compares device and inode instead of the spelling, so "p.xml", "./p.xml" and a link to it count
// as one file. If stat fails for either path the answer is false, and RunEdit then treats --output
// as a different file.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A path the user gives (relative to user_dir) as the edited project stores it. The plug-in
// looks for the project's relative paths beside the file it was read from (read_as), and a
// save into another directory rewrites the ones found there for that directory; a file the user
// names is stored the same way, so that it is found and rewritten with the others. A file that
// is not there (or a new project) is stored relative to the saved project (saved_as), where
// it will be looked for.
std::string StoredUserPath(const std::string& given, const std::string& user_dir,
                           const std::string& read_as, const std::string& saved_as)
{
    // An empty string means no path, such as the SOURCE of a text-only watermark, and has to stay
    // empty.
    if (given.empty())
        return given;
    // The name is joined to user_dir for the test because RunEdit has changed the working
    // directory by the time an action calls this: "clip.mp4" given in /work is looked for as
    // /work/clip.mp4 even when the project is saved in /out.
    const bool missing =
        read_as.empty() || NamesMissingFile(given[0] == '/' ? given : user_dir + "/" + given);
    return StoredPath(given, user_dir, missing ? saved_as : read_as);
}

// What an action's run function works with. RunEdit fills it by position, so a field added or
// moved here must be added or moved in that initialiser too. The references point at RunEdit's
// locals, so a context must not outlive that call. The helpers throw UsageError when a number does
// not fit the type they return.
struct EditContext
{
    HostSession& session;
    Project& project;
    const OptionParser& parser;
    Zentro::ICliprowTimeLine* timeline;
    // The positional arguments after the action name.
    std::vector<std::string> args;
    // Where the project was read from (empty: a new project) and where it is saved.
    std::string read_as;
    std::string saved_as;
    // The directory crix was started in, where the paths the user gives start.
    std::string user_dir;

    std::string Stored(const std::string& given) const
    {
        return StoredUserPath(given, user_dir, read_as, saved_as);
    }

    // Parses in 64 bits and narrows only after the range test; a direct cast would let 4294967296
    // pass as index 0. Negative values get through here: "insert" hands them on to the timeline,
    // while ItemArg refuses them itself.
    int32_t IndexArg(size_t n, const std::string& what) const
    {
        const int64_t value = ParseInt(args.at(n), what);
        if (value < INT32_MIN || value > INT32_MAX)
            throw UsageError(what + ": " + args.at(n) + " is out of range");
        return static_cast<int32_t>(value);
    }
    // An existing item's index; out of range, the editing interface's error with the range.
    int32_t ItemArg(size_t n) const
    {
        const int32_t index = IndexArg(n, "INDEX");
        const int32_t count = timeline->GetItemCount();
        // With three items, 0, 1 and 2 pass and 3 gives "Bad item index (item 3; items are 0..2)".
        // An empty project has its own wording because the range would otherwise read 0..-1.
        if (index < 0 || index >= count)
            throw CommandError(Zentro::kErrBadIndex,
                               "Bad item index (item " + args.at(n) +
                                   (count == 0
                                        ? "; the project has no items)"
                                        : "; items are 0.." + std::to_string(count - 1) + ")"));
        return index;
    }
    // Gives -1 when the option is absent, so an explicit -1 can not be told from a missing option.
    int32_t IndexOption(const std::string& name) const
    {
        const int64_t value = parser.GetInt(name, -1);
        if (value < INT32_MIN || value > INT32_MAX)
            throw UsageError("--" + name + ": out of range");
        return static_cast<int32_t>(value);
    }
    // Accepts 0 to 4294967295. Whether an effect or watermark exists at that position is left to
    // the timeline call, whose result the actions hand to RequireEdit.
    uint32_t PositionArg(size_t n, const std::string& what) const
    {
        const int64_t value = ParseInt(args.at(n), what);
        if (value < 0 || value > UINT32_MAX)
            throw UsageError(what + ": " + args.at(n) + " is not a position");
        return static_cast<uint32_t>(value);
    }
    uint32_t AtOption() const
    {
        // UINT32_MAX stands for a missing --at and lies inside the accepted range, so an explicit
        // 4294967295 does the same as leaving the option out.
        const int64_t at = parser.GetInt("at", UINT32_MAX);
        if (at < 0 || at > UINT32_MAX)
            throw UsageError("--at: must not be negative");
        return static_cast<uint32_t>(at);
    }
};

// One entry of the action table. min_args and max_args count only the arguments after the action
// name, without PROJECT. add_options may be empty, which RunEdit tests before the call; run is
// called without a test and must be set.
struct Action
{
    const char* synopsis; // after "crix edit PROJECT "
    size_t min_args;
    size_t max_args;
    std::function<void(OptionParser&)> add_options;
    std::function<void(EditContext&)> run;
};

void InsertAt(EditContext& c, int32_t at, const std::string& given)
{
    const std::string source = c.Stored(given);
    const std::string importer = c.parser.GetString("importer");
    const int32_t index =
        c.timeline->InsertItem(at, source.c_str(), importer.empty() ? nullptr : importer.c_str(), 0,
                               Zentro::kTrimToEnd, 0, 0);
    RequireEdit(index >= 0, "insert " + source);
    GiveStillALength(c.parser, c.timeline, index, given);
    ApplyItemOptions(c.parser, c.session, c.timeline, index);
    std::printf("item %d: %s\n", index, source.c_str());
}

void AddItemActionOptions(OptionParser& parser)
{
    parser.Add("importer", "NAME", "host importer to open the source with (default: by file)");
    AddItemOptions(parser);
}

const std::map<std::string, Action>& Actions()
{
    static const std::map<std::string, Action> actions = {
        {"new",
         {"new [timeline options]", 0, 0, AddTimelineOptions,
          [](EditContext& c) { ApplyTimelineOptions(c.parser, c.timeline); }}},
        {"set",
         {"set [timeline options]", 0, 0, AddTimelineOptions,
          [](EditContext& c) { ApplyTimelineOptions(c.parser, c.timeline); }}},
        {"add",
         {"add SOURCE [--at INDEX] [item options]", 1, 1,
          [](OptionParser& p)
          {
              AddItemActionOptions(p);
              p.Add("at", "INDEX", "insert before this item (default: append)");
          },
          [](EditContext& c)
          { InsertAt(c, c.parser.Has("at") ? c.IndexOption("at") : -1, c.args[0]); }}},
        {"insert",
         {"insert INDEX SOURCE [item options]", 2, 2, AddItemActionOptions,
          [](EditContext& c) { InsertAt(c, c.IndexArg(0, "INDEX"), c.args[1]); }}},
        {"change",
         {"change INDEX [item options]", 1, 1, AddItemOptions,
          [](EditContext& c)
          {
              const int32_t index = c.ItemArg(0);
              ApplyItemOptions(c.parser, c.session, c.timeline, index);
              std::printf("item %d changed\n", index);
          }}},
        {"remove",
         {"remove INDEX", 1, 1, nullptr,
          [](EditContext& c)
          {
              const int32_t index = c.ItemArg(0);
              RequireEdit(c.timeline->RemoveItem(index), "item " + c.args[0]);
              std::printf("item %d removed\n", index);
          }}},
        {"clear", {"clear", 0, 0, nullptr, [](EditContext& c) { c.timeline->RemoveAllItems(); }}},
        {"effect",
         {"effect INDEX NAME [--at POS] [--start TIME] [--duration TIME] [--param K=V]...", 2, 2,
          AddEffectOptions,
          [](EditContext& c)
          {
              const int32_t item = c.ItemArg(0);
              EffectParamList params(c.parser);
              const int32_t at =
                  c.timeline->InsertItemEffect(item, c.AtOption(), c.parser.GetTime("start", 0),
                                               c.parser.GetTime("duration", -1), c.args[1].c_str(),
                                               params.Names(), params.Values());
              RequireEdit(at >= 0, "item " + c.args[0] + " effect " + c.args[1]);
              std::printf("item %d: effect %d %s\n", item, at, c.args[1].c_str());
          }}},
        {"remove-effect",
         {"remove-effect INDEX EFFECT", 2, 2, nullptr,
          [](EditContext& c)
          {
              RequireEdit(c.timeline->RemoveItemEffect(c.ItemArg(0), c.PositionArg(1, "EFFECT")),
                          "item " + c.args[0] + " effect " + c.args[1]);
          }}},
        {"watermark",
         {"watermark INDEX SOURCE [watermark options]  (SOURCE \"\" with --text: text only)", 2, 2,
          AddWatermarkOptions,
          [](EditContext& c)
          {
              const int32_t item = c.ItemArg(0);
              Zentro::WatermarkDesc desc = BuildWatermarkDesc(c.parser);
              const std::string text = c.parser.GetString("text");
              const std::string source = c.Stored(c.args[1]);
              const int32_t at = c.timeline->InsertItemWatermark(item, c.AtOption(), source.c_str(),
                                                                 text.c_str(), &desc);
              RequireEdit(at >= 0, "item " + c.args[0] + " watermark " + c.args[1]);
              std::printf("item %d: watermark %d %s\n", item, at, c.args[1].c_str());
          }}},
        {"remove-watermark",
         {"remove-watermark INDEX WATERMARK", 2, 2, nullptr,
          [](EditContext& c)
          {
              RequireEdit(
                  c.timeline->RemoveItemWatermark(c.ItemArg(0), c.PositionArg(1, "WATERMARK")),
                  "item " + c.args[0] + " watermark " + c.args[1]);
          }}},
        {"watermark-effect",
         {"watermark-effect INDEX WATERMARK NAME [--at POS] [--start TIME] [--duration TIME] "
          "[--param K=V]...",
          3, 3, AddWatermarkEffectOptions,
          [](EditContext& c)
          {
              EffectParamList params(c.parser);
              const int32_t at = c.timeline->InsertWatermarkEffect(
                  c.ItemArg(0), c.PositionArg(1, "WATERMARK"), c.AtOption(),
                  c.parser.GetTime("start", 0), c.parser.GetTime("duration", -2), c.args[2].c_str(),
                  params.Names(), params.Values());
              RequireEdit(at >= 0, "item " + c.args[0] + " watermark " + c.args[1]);
              std::printf("item %s watermark %s: effect %d %s\n", c.args[0].c_str(),
                          c.args[1].c_str(), at, c.args[2].c_str());
          }}},
        {"remove-watermark-effect",
         {"remove-watermark-effect INDEX WATERMARK EFFECT", 3, 3, nullptr,
          [](EditContext& c)
          {
              RequireEdit(c.timeline->RemoveWatermarkEffect(c.ItemArg(0),
                                                            c.PositionArg(1, "WATERMARK"),
                                                            c.PositionArg(2, "EFFECT")),
                          "item " + c.args[0] + " watermark " + c.args[1] + " effect " + c.args[2]);
          }}},
    };
    return actions;
}

// What an action's positional arguments name, for the checks before the edit (-1: none).
struct NamedArguments
{
    // Both numbers index the positionals after the action name, the same list as
    // EditContext::args: in "insert 2 a.mp4" entry 0 is "2" and entry 1 is the clip. They must
    // agree with the entries the action's run function reads.
    int file = -1;
    const char* file_kind = "";
    int effect = -1;
};

const std::map<std::string, NamedArguments> kNamedArguments = {
    {"add", {0, "clip", -1}},
    {"insert", {1, "clip", -1}},
    {"watermark", {1, "watermark picture", -1}},
    {"effect", {-1, "", 1}},
    {"watermark-effect", {-1, "", 2}},
};

// A file the user names that is not there, or an effect the host does not have: the project
// can hold it (it may appear later, or be played elsewhere), so a warning, or with --strict
// the refusal of the whole edit. Runs before the paths are turned into the stored form.
std::vector<ItemProblem> CheckNamedInputs(const std::string& action, const OptionParser& parser,
                                          HostSession& session)
{
    std::vector<ItemProblem> problems;
    auto file = [&](const std::string& given, const std::string& kind)
    {
        if (NamesMissingFile(given))
            problems.push_back({Zentro::kErrHostOpenFailed, kind + ": no such file: " + given});
    };
    const std::vector<std::string>& args = parser.Positionals();
    auto named = kNamedArguments.find(action);
    if (named != kNamedArguments.end() && named->second.file >= 0)
        file(args.at(static_cast<size_t>(named->second.file)), named->second.file_kind);
    for (const char* option : {"replace-audio", "mask", "mask-ring"})
        if (parser.Has(option))
            file(parser.GetString(option), std::string("--") + option);
    if (named != kNamedArguments.end() && named->second.effect >= 0)
    {
        EffectReport effect;
        effect.name = args.at(static_cast<size_t>(named->second.effect));
        // As the plug-in hands them on: the first value of a name counts.
        for (const auto& param : EffectParamList(parser).Pairs())
            if (std::none_of(effect.params.begin(), effect.params.end(),
                             [&](const auto& kept) { return kept.first == param.first; }))
                effect.params.push_back(param);
        const bool watermark = action == "watermark-effect";
        for (ItemProblem& problem : EffectProblems(session, "", effect, watermark))
            problems.push_back(std::move(problem));
    }
    return problems;
}

// The clips and replacement tracks of the project (what --output must not replace).
std::vector<NamedInput> ClipInputs(const Project& project)
{
    std::vector<NamedInput> inputs;
    // A new project was read from no file, so it has no stored clips to protect and no directory
    // to resolve relative sources against.
    if (project.Path().empty())
        return inputs;
    // Relative sources start at the directory of the project as it was read, not at the working
    // directory, which RunEdit has by then changed to the one it saves into.
    const std::string dir = KeltoBased::DirectoryOf(project.Path());
    Zentro::ICliprowTimeLine* timeline = project.Timeline();
    for (int32_t i = 0; i < timeline->GetItemCount(); ++i)
    {
        Zentro::TimeLineItemDesc desc{};
        if (!timeline->GetItemDesc(i, &desc))
            continue;
        // Either pointer may be null or empty, as for an item without replacement audio. A source
        // is a description string and not always a bare path, so CSourceDescription extracts the
        // file path from it.
        for (const char* source : {desc.source, desc.replace_audio_source})
            if (source && *source)
                inputs.push_back(
                    {HostServices::CSourceDescription(KeltoBased::ResolveSourcePath(source, dir))
                         .Path(),
                     "item " + std::to_string(i) + " (" + source + ")"});
    }
    return inputs;
}

std::string ActionList()
{
    std::string text;
    for (const auto& entry : Actions())
        text += "  crix edit PROJECT " + std::string(entry.second.synopsis) + "\n";
    return text;
}

} // namespace

int RunEdit(const Arguments& args)
{
    const std::string summary =
        "Builds or changes PROJECT through the timeline's editing interface and saves it\n"
        "(to --output when given). 'new' starts an empty project; every other action opens\n"
        "PROJECT first. A path given relative to the working directory is stored relative\n"
        "to the saved project's directory, where the player looks first (then in the\n"
        "directory it runs in). 'new' and --output replace an existing file only with -y.\n"
        "Actions (see crix edit PROJECT ACTION --help):\n" +
        ActionList();
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        std::printf("usage: crix edit PROJECT ACTION [arguments] [options]\n\n%s", summary.c_str());
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args.size() < 2)
        throw UsageError("missing ACTION; usage: crix edit PROJECT ACTION ...");
    const std::string& path = args[0];
    auto it = Actions().find(args[1]);
    if (it == Actions().end())
        throw UsageError("unknown edit action '" + args[1] + "'; actions:\n" + ActionList());
    const Action& action = it->second;

    std::string action_summary = "Edits PROJECT and saves it.";
    if (args[1] == "effect")
        action_summary += " Effects of this host: " + EffectNames() +
                          "\n(crix effects describes their parameters).";
    if (args[1] == "watermark-effect")
        action_summary += " Watermark effects of this host: " + WatermarkEffectNames() +
                          "\n(crix effects describes them); their times count from when the "
                          "watermark appears.";
    OptionParser parser("crix edit PROJECT " + std::string(action.synopsis), action_summary);
    if (action.add_options)
        action.add_options(parser);
    parser.Add("output", "PATH", "save to PATH instead of PROJECT");
    parser.Add("strict", "",
               "refuse a file that is not there, an unknown effect or an effect parameter the "
               "host does not take, a trim shorter than a frame or past the media's end "
               "(default: warn)");
    AddOverwriteOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(Arguments(args.begin() + 2, args.end()), action.min_args,
                             action.max_args))
        return kExitOk;

    const bool is_new = args[1] == "new";
    const std::string output = parser.GetString("output", path);
    const std::string saved_as = AbsolutePath(output);
    // Changing PROJECT in place is what edit is for; writing a new project over a file is not.
    if (is_new || (parser.Has("output") && !SameFile(output, path)))
        CheckOverwrite(output, OverwriteFrom(parser));
    HostSession session;
    ApplyHostOptions(parser, session);
    for (const ItemProblem& problem : CheckNamedInputs(args[1], parser, session))
    {
        if (parser.Has("strict"))
            throw CommandError(problem.code, problem.message);
        Warn(problem.message + " (stored all the same)");
    }

    const std::string user_dir = AbsolutePath(".");
    const std::string read_as = is_new ? std::string() : AbsolutePath(path);
    for (const char* name : kPathOptions)
        parser.MapValues(name, [&](const std::string& given)
                         { return StoredUserPath(given, user_dir, read_as, saved_as); });

    // Held until the edit is saved: other edits of the file wait, and then read what it saved.
    const ProjectLock lock(read_as);
    Project project(session, read_as);
    // The edit runs in the saved project's directory, so that the plug-in finds what the
    // stored paths name as the saved project will.
    const std::string project_dir = saved_as.substr(0, saved_as.rfind('/') + 1);
    if (chdir(project_dir.c_str()) != 0)
        throw CommandError(Zentro::kErrSaveFailed,
                           "can not save to file:" + output + " (" + std::strerror(errno) + ")");
    if (parser.Has("output"))
    {
        // What nested projects and watermarks read is an input too; the project itself may be
        // saved over (an edit in place).
        std::vector<NamedInput> inputs = ClipInputs(project);
        for (NamedInput& input : ProjectInputs(read_as))
            if (input.path != read_as)
                inputs.push_back(std::move(input));
        RefuseInputAsOutput(output, inputs);
    }
    EditContext context{session, project,  parser,  project.Timeline(), parser.Positionals(),
                        read_as, saved_as, user_dir};
    action.run(context);
    if (saved_as == read_as)
        lock.RequireUnchanged();
    project.Save(saved_as);
    std::printf("saved %s (%d items)\n", output.c_str(), project.Timeline()->GetItemCount());
    return kExitOk;
}

} // namespace Crix
