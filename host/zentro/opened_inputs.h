// The files this process has opened as inputs: every regular file the host reads because a
// project names it (clips, stills, watermarks, masks, subtitle files, replacement audio, nested
// projects), by identity (device and inode), so that a command writing a file can refuse to
// replace any of them, however deep in nested projects it was named and however it was spelt.
// Safe to use from any thread; the record lives as long as the process.
#pragma once

#include <cstdint>

namespace Zentro
{

void NoteOpenedInput(uint64_t device, uint64_t inode);

// Whether the file of that identity was noted since the process started.
bool WasOpenedAsInput(uint64_t device, uint64_t inode);

} // namespace Zentro
