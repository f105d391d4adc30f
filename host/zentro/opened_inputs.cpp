/*
 * Keeps one process-wide set of device and inode pairs behind a single mutex. NoteOpenedInput adds
 * to it and WasOpenedAsInput looks in it; nothing removes an entry, and noting a file twice leaves
 * one.
 */
#include "host/zentro/opened_inputs.h"

#include <mutex>
#include <set>
#include <utility>

namespace Zentro
{
namespace
{

struct OpenedInputs
{
    std::mutex mutex;
    // Both numbers are needed, since an inode is unique only within its device.
    std::set<std::pair<uint64_t, uint64_t>> files;
};

// Never destroyed: sources may still open files while the process exits.
OpenedInputs& Record()
{
    static OpenedInputs* const record = new OpenedInputs;
    return *record;
}

} // namespace

void NoteOpenedInput(uint64_t device, uint64_t inode)
{
    OpenedInputs& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    record.files.emplace(device, inode);
}

bool WasOpenedAsInput(uint64_t device, uint64_t inode)
{
    OpenedInputs& record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return record.files.count({device, inode}) != 0;
}

} // namespace Zentro
