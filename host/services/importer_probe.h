// Choosing an importer for a file by its content: a .crix project (XML whose root element is
// "crix"), a still picture (a file that holds one picture of any format libavformat reads as
// pictures: PNG, JPEG, BMP, TIFF, WebP, ...; by its content, whatever its name says), or else
// any container for FFmpeg. The file name's extension only helps libavformat's probe of the
// containers.
#pragma once

#include <string>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace HostServices
{

// The demuxer that reads a local file's content as pictures (libavformat's "png_pipe",
// "jpeg_pipe", ...), by its first bytes alone; null when the content is not a picture format or
// the file cannot be read.
const AVInputFormat* PictureDemuxer(const std::string& path);

// Whether the file holds exactly one picture, read with that picture demuxer.
bool HoldsOnePicture(const std::string& path, const AVInputFormat* demuxer);

// "CliprowImporter", "ImageImporter" or "FFmpegImporter". Raises kErrHostOpenFailed when a local
// file cannot be read or is empty. Names with a scheme ("http://...") go to FFmpeg unread.
std::string ChooseImporterForFile(const std::string& path);

// Whether text starts (after an optional byte-order mark, the XML declaration, comments and
// processing instructions) with the element <crix ...>.
bool LooksLikeCrixProject(const std::string& head);

} // namespace HostServices
