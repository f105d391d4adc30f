// A private temporary directory for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace TestSupport
{

class TempDir
{
public:
    // A fresh directory in the system temporary directory; throws std::runtime_error when none can
    // be made.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::string Listing() const;

private:
    std::string path_;
};

} // namespace TestSupport
