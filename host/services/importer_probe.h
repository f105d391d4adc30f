// Choosing an importer for a file by its content: a .crix project (XML whose root element is
// "crix"), a still picture (a file that holds one picture of any format libavformat reads as
// pictures: PNG, JPEG, BMP, TIFF, WebP, ...), or else any container for FFmpeg; by the content,
// whatever the name says.
#pragma once

#include <string>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace HostServices
{

// The demuxer that reads a local file's content as pictures (libavformat's "png_pipe",
// "jpeg_pipe", ...), by its first bytes alone; null when the content is not a picture format.
// Raises as Zentro::CRegularFile does for a file that is missing or not a regular file.
const AVInputFormat* PictureDemuxer(const std::string& path);

// Whether the file holds exactly one picture, read with that picture demuxer.
bool HoldsOnePicture(const std::string& path, const AVInputFormat* demuxer);

// "CliprowImporter", "ImageImporter" or "FFmpegImporter". Raises kErrHostOpenFailed when a local
// file cannot be read (or is not a regular file) or is empty. A name that is not a local file
// (host/zentro/media_name.h) goes to FFmpeg unread, where OpenMediaInput applies the rules.
std::string ChooseImporterForFile(const std::string& path);

// Whether text starts (after an optional byte-order mark, the XML declaration, comments and
// processing instructions) with the element <crix ...>.
bool LooksLikeCrixProject(const std::string& head);

} // namespace HostServices
