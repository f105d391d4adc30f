/*
 * Creates a randomly named directory for a test and deletes the whole tree in the destructor. The
 * constructor tries names until one can be created and stores it in path_, which the listing and
 * the cleanup both use.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace TestSupport
{

namespace
{

namespace fs = std::filesystem;

// Removes path with everything below it; directories a test made read-only are opened up first.
void RemoveTree(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a link to a directory is removed as a link and its
    // target outside the tree stays.
    if (fs::is_directory(fs::symlink_status(path, error)))
    {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
            RemoveTree(entry.path());
    }
    // Comes after the recursion because fs::remove deletes a directory only when it is empty.
    fs::remove(path, error);
}

} // namespace

TempDir::TempDir()
{
    // The first name nobody else has taken, as mkdtemp picks it; portable to Windows.
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt)
    {
        char name[32];
        std::snprintf(name, sizeof name, "cliprow-test-%08x", static_cast<unsigned>(random()));
        const fs::path candidate = (error ? fs::path("/tmp") : base) / name;
        // create_directory returns false when the name already exists, so a directory made by
        // another process is not adopted and the loop draws a new number.
        if (fs::create_directory(candidate, error))
            path_ = candidate.generic_string();
    }
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

std::string TempDir::Listing() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names)
        listing += name + "\n";
    return listing;
}

} // namespace TestSupport
