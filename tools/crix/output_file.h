// The file a command writes, made safe against losing what is already there: existing files
// are replaced only when the user allows it, never when the file is one the command reads, and
// the new contents go to a temporary file beside the target that is renamed over it only when
// the command succeeded (so a failed or refused write leaves the old file as it was).
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "tools/crix/option_parser.h"

namespace Crix
{

// What to do when the target exists: ask nobody and refuse (the default), replace it
// (-y/--overwrite) or refuse without even trying (-n/--no-overwrite).
enum class OverwritePolicy
{
    kRefuse,
    kReplace,
    kNever,
};

// Declares -y/--overwrite and -n/--no-overwrite.
void AddOverwriteOptions(OptionParser& parser);
// The policy the options ask for; throws UsageError when both are given.
OverwritePolicy OverwriteFrom(const OptionParser& parser);

// Throws CommandError (kErrSaveFailed) when path exists and policy does not allow replacing it.
void CheckOverwrite(const std::string& path, OverwritePolicy policy);

// An input a command reads, to refuse it as the output: the path as the user or the project
// names it, and what crix shows for it in messages ("item 1 (a.mp4)").
struct NamedInput
{
    std::string path;
    std::string what;
};

// Throws CommandError (kErrSaveFailed) when output is the same file (device and inode, so
// another spelling or a hard link is caught) as one of inputs.
void RefuseInputAsOutput(const std::string& output, const std::vector<NamedInput>& inputs);

// The new contents are written into a file without a name in the target's directory (Linux's
// O_TMPFILE, reached as /proc/self/fd/N), which is linked beside the target and renamed over it
// only at Commit: a render killed outright leaves nothing behind. Where the file system has no
// unnamed files, the temporary file is a hidden ".NAME.crix-partial-XXXXXX.EXT" beside the
// target, locked (flock) for as long as it is written; such files of the same target that no
// process holds any more (left by a render that was killed) are removed when the target is
// written again.
// Throws CommandError (kErrSaveFailed) when output is a file this process has read as an input
// of a project (host/zentro/opened_inputs.h).
void RefuseOpenedInputAsOutput(const std::string& output);

class OutputFile
{
public:
    // Creates an empty temporary file beside output (same directory, so the rename stays on one
    // file system; beside the file a symbolic link leads to, which stays). Throws CommandError
    // when it cannot be created.
    // An existing target that is not a regular file (a device, a FIFO) is written in place.
    explicit OutputFile(const std::string& output);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where to write (a name that opens the temporary file).
    const std::string& WritePath() const { return temp_path_; }
    const std::string& Target() const { return target_; }

    // Gives the written file the permission bits the target had (a new target: 0666 less the
    // umask) and renames it over the target. Throws CommandError when the rename fails.
    void Commit();

private:
    // The hidden name of a temporary file of the target: directory + "." + stem +
    // ".crix-partial-" + tag + extension.
    std::string PartialName(const std::string& tag) const;
    void RemoveStalePartials() const;

    std::string target_;
    std::string temp_path_;
    int fd_ = -1;          // the temporary file, locked; -1 in place
    bool unnamed_ = false; // fd_ is an O_TMPFILE file, temp_path_ its /proc name
    bool committed_ = false;
    bool in_place_ = false; // the target is a device or a pipe
};

} // namespace Crix
