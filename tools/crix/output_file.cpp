#include "tools/crix/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

std::string SystemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void AddOverwriteOptions(OptionParser& parser)
{
    parser.Add("overwrite", "", "replace an existing output file (short: -y)");
    parser.AddShort('y', "overwrite");
    parser.Add("no-overwrite", "", "never replace an existing output file (short: -n)");
    parser.AddShort('n', "no-overwrite");
}

OverwritePolicy OverwriteFrom(const OptionParser& parser)
{
    if (parser.Has("overwrite") && parser.Has("no-overwrite"))
        throw UsageError("-y/--overwrite and -n/--no-overwrite exclude each other");
    if (parser.Has("overwrite"))
        return OverwritePolicy::kReplace;
    return parser.Has("no-overwrite") ? OverwritePolicy::kNever : OverwritePolicy::kRefuse;
}

void CheckOverwrite(const std::string& path, OverwritePolicy policy)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        throw CommandError(Zentro::kErrSaveFailed, path + " is a directory");
    // A device or a pipe (also behind a link) holds no file to lose: it is written in place.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    if (policy == OverwritePolicy::kReplace)
        return;
    throw CommandError(Zentro::kErrSaveFailed,
                       path + " already exists; not overwriting" +
                           (policy == OverwritePolicy::kRefuse
                                ? std::string(" (-y or --overwrite replaces it)")
                                : std::string()));
}

void RefuseInputAsOutput(const std::string& output, const std::vector<NamedInput>& inputs)
{
    struct stat out;
    if (stat(output.c_str(), &out) != 0)
        return; // a file that does not exist yet is nobody's input
    for (const NamedInput& input : inputs)
    {
        struct stat in;
        if (!input.path.empty() && stat(input.path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            throw CommandError(Zentro::kErrSaveFailed, output + " is an input of the project (" +
                                                           input.what + "); choose another output");
    }
}

OutputFile::OutputFile(const std::string& output) : target_(output)
{
    // A symbolic link stays: the file it leads to is replaced, as writing through it would.
    struct stat st;
    char resolved[PATH_MAX];
    if (lstat(output.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        realpath(output.c_str(), resolved))
        target_ = resolved;
    const std::string& target = target_;
    // A device or a pipe (/dev/null, a FIFO a player reads) is written in place: there is no
    // file to keep, and renaming over it would replace the device itself.
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        temp_path_ = target;
        in_place_ = true;
        return;
    }
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The extension stays last, for anything that looks at the name.
    const size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string pattern =
        dir + "." + name.substr(0, name.size() - suffix.size()) + ".crix-partial-XXXXXX" + suffix;
    const int fd = mkstemps(&pattern[0], static_cast<int>(suffix.size()));
    if (fd < 0)
        throw CommandError(Zentro::kErrSaveFailed,
                           SystemError("cannot create a file beside", target));
    close(fd);
    temp_path_ = pattern;
}

OutputFile::~OutputFile()
{
    if (!committed_ && !in_place_)
        unlink(temp_path_.c_str());
}

void OutputFile::Commit()
{
    if (in_place_)
    {
        committed_ = true;
        return;
    }
    struct stat st;
    const mode_t mode =
        stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    chmod(temp_path_.c_str(), mode);
    if (rename(temp_path_.c_str(), target_.c_str()) != 0)
        throw CommandError(Zentro::kErrSaveFailed,
                           SystemError("cannot rename the output to", target_));
    committed_ = true;
}

} // namespace Crix
