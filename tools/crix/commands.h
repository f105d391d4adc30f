// The crix subcommands. Each takes the arguments after its name, prints its own --help, and
// returns the exit status; failures are thrown as CommandError (status 1) or UsageError
// (status 2) and reported by main.
#pragma once

#include <string>
#include <vector>

namespace Crix
{

using Arguments = std::vector<std::string>;

int RunInfo(const Arguments& args);
int RunRender(const Arguments& args);
int RunFrames(const Arguments& args);
int RunFeature(const Arguments& args);
int RunThumbs(const Arguments& args);
int RunEdit(const Arguments& args);
int RunEffects(const Arguments& args);
int RunPlan(const Arguments& args);
int RunJoin(const Arguments& args);
int RunProbe(const Arguments& args);
int RunImport(const Arguments& args);
int RunExport(const Arguments& args);
// crix --version
int RunVersion(const Arguments& args);
// crix help TOPIC: a topic's text, or COMMAND's help (RunCommandHelp).
int RunHelp(const Arguments& args);
// The lines of crix's usage that list the help topics.
std::string HelpTopicList();
// crix COMMAND --help; throws UsageError for an unknown command.
int RunCommandHelp(const std::string& command);

// The names of the host's video effects, separated by ", ", and of its watermark effects.
std::string EffectNames();
std::string WatermarkEffectNames();

} // namespace Crix
