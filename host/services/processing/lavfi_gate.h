// The gate in front of the "lavfi" effect: a filter description from a project is split the way
// libavfilter's graph parser splits it (av_get_token for labels, filter names and argument
// lists; av_opt_get_key_value with the filter's own option table for the arguments), and it
// passes only when every filter is on a fixed allow list of filters that neither read nor
// write files, load code, reach the network nor wait on the clock, and no argument names a
// file, sets a context option other than "enable" or holds an expression that may not finish
// in bounded time (a function off the list of bounded ones, parentheses nested deeper than 16,
// an argument over 4096 bytes); a description holds at most 32 filters. Nothing is created while
// checking: creating a filter runs its initialisation.
#pragma once

#include <string>

namespace HostServices
{

// Whether graph may be handed to avfilter_graph_parse_ptr; *why receives the reason when not.
bool CheckLavfiGraph(const std::string& graph, std::string* why);

// Whether a filter of that (libavfilter) name may appear in an effect's graph.
bool IsAllowedLavfiFilter(const char* name);

} // namespace HostServices
