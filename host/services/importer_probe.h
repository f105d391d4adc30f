// Choosing an importer for a file by its content: a .crix project (XML whose root element is
// "crix"), a still picture (PNG, JPEG or BMP as libavformat's probe recognises it), or else any
// container for FFmpeg. The file name's extension only helps libavformat's probe.
#pragma once

#include <string>

namespace HostServices
{

// "CliprowImporter", "ImageImporter" or "FFmpegImporter". Raises kErrHostOpenFailed when a local
// file cannot be read or is empty. Names with a scheme ("http://...") go to FFmpeg unread.
std::string ChooseImporterForFile(const std::string& path);

// Whether text starts (after an optional byte-order mark, the XML declaration, comments and
// processing instructions) with the element <crix ...>.
bool LooksLikeCrixProject(const std::string& head);

} // namespace HostServices
