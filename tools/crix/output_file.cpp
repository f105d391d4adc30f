#include "tools/crix/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/zentro/opened_inputs.h"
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

void RefuseOpenedInputAsOutput(const std::string& output)
{
    struct stat out;
    if (stat(output.c_str(), &out) == 0 && S_ISREG(out.st_mode) &&
        Zentro::WasOpenedAsInput(uint64_t(out.st_dev), uint64_t(out.st_ino)))
        throw CommandError(Zentro::kErrSaveFailed,
                           output + " is an input of the project (read while rendering); "
                                    "choose another output");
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
    RemoveStalePartials();
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
#ifdef O_TMPFILE
    fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
    {
        unnamed_ = true;
        temp_path_ = "/proc/self/fd/" + std::to_string(fd_);
        // Reached through /proc: where that is missing, the named form below is used.
        if (access(temp_path_.c_str(), W_OK) == 0)
            return;
        close(fd_);
        fd_ = -1;
        unnamed_ = false;
    }
#endif
    std::string pattern = PartialName("XXXXXX");
    const size_t suffix = pattern.size() - pattern.rfind("XXXXXX") - 6;
    fd_ = mkstemps(&pattern[0], static_cast<int>(suffix));
    if (fd_ < 0)
        throw CommandError(Zentro::kErrSaveFailed,
                           SystemError("cannot create a file beside", target));
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // Held while the render writes: a later render of the target leaves a held file alone.
    flock(fd_, LOCK_EX | LOCK_NB);
    temp_path_ = pattern;
}

OutputFile::~OutputFile()
{
    if (!committed_ && !in_place_ && !unnamed_)
        unlink(temp_path_.c_str());
    if (fd_ >= 0)
        close(fd_);
}

std::string OutputFile::PartialName(const std::string& tag) const
{
    const size_t slash = target_.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The extension stays last, for anything that looks at the name.
    const size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return dir + "." + name.substr(0, name.size() - suffix.size()) + ".crix-partial-" + tag +
           suffix;
}

void OutputFile::RemoveStalePartials() const
{
    const std::string pattern = PartialName("XXXXXX");
    const size_t slash = pattern.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash);
    const std::string name = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t tag = name.rfind("XXXXXX");
    const std::string head = name.substr(0, tag);
    const std::string tail = name.substr(tag + 6);
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing))
    {
        const std::string found = entry->d_name;
        if (found.size() != name.size() || found.compare(0, head.size(), head) != 0 ||
            found.compare(found.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string path = dir + "/" + found;
        // A file some render still writes is locked by it; lstat keeps links out.
        struct stat st;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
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
    fchmod(fd_, mode);
    std::string from = temp_path_;
    if (unnamed_)
    {
        // A name beside the target first: a link cannot replace a file, a rename can.
        for (int attempt = 0;; ++attempt)
        {
            from = PartialName(std::to_string(getpid()) + "-" + std::to_string(attempt));
            if (linkat(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                break;
            if (errno != EEXIST || attempt >= 100)
                throw CommandError(Zentro::kErrSaveFailed,
                                   SystemError("cannot write the output to", target_));
        }
    }
    if (rename(from.c_str(), target_.c_str()) != 0)
    {
        const std::string error = SystemError("cannot rename the output to", target_);
        if (unnamed_)
            unlink(from.c_str());
        throw CommandError(Zentro::kErrSaveFailed, error);
    }
    committed_ = true;
}

} // namespace Crix
