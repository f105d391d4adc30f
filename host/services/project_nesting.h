// The chain of nested projects the calling thread is inside. A project enters it while the
// plug-in opens it for the host and again during every call into its source that can open clips
// (ReadFrame, Seek), so a project that contains itself, directly or through others, is found
// however it is spelt (files are compared by identity, not by name), and nesting stays bounded
// in depth and in how many projects one outermost call may open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HostServices
{

// How deep projects may nest, and how many one outermost call may open in all.
constexpr size_t kMaxProjectNesting = 8;
constexpr size_t kMaxNestedOpens = 256;

// A file by identity (device and inode); zero when the file could not be examined.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    bool Known() const { return inode != 0; }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

FileIdentity IdentifyFile(const std::string& path);

// Keeps a project in the chain for its lifetime.
class CProjectNestingScope
{
public:
    // Enters a project about to be opened: raises kErrHostOpenFailed ("... contains itself",
    // "... nested deeper than ...", "... too many nested projects") instead when it may not.
    static CProjectNestingScope Opening(const std::string& path);
    // Enters a project already open (its source is being read).
    explicit CProjectNestingScope(const FileIdentity& identity);
    ~CProjectNestingScope();
    CProjectNestingScope(CProjectNestingScope&& other) noexcept;
    CProjectNestingScope(const CProjectNestingScope&) = delete;
    CProjectNestingScope& operator=(const CProjectNestingScope&) = delete;
    CProjectNestingScope& operator=(CProjectNestingScope&&) = delete;

    const FileIdentity& Identity() const { return identity_; }

private:
    FileIdentity identity_;
    bool entered_ = false;
};

} // namespace HostServices
