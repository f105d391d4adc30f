// GenerateAll: the whole media set of the test suite.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/media_writer.h"
#include "tests/media/test_media.h"

namespace TestMedia
{
namespace
{

// The stream is tested once, after the write: a failed open already sets the fail state, the write
// then does nothing, and both failures end in the same exception. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Reads through stream buffer iterators, which keep whitespace and line ends byte for byte. An
// empty file gives an empty string; only a failed open throws.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One picture of frame kStillFrameNumber, encoded as a single image file. Packed formats get
// grey pixels, YUV formats the pattern in luma.
void WriteStill(const std::string& path, AVCodecID id, AVPixelFormat format,
                uint32_t width = kStillWidth, uint32_t height = kStillHeight)
{
    // FFmpeg has two encoders under the WebP id, libwebp_anim and libwebp. Asking by name picks
    // the one for single pictures.
    const AVCodec* codec =
        id == AV_CODEC_ID_WEBP ? avcodec_find_encoder_by_name("libwebp") : avcodec_find_encoder(id);
    if (!codec)
        throw std::runtime_error("no encoder for " + path);
    Zentro::CodecContextPtr c(avcodec_alloc_context3(codec));
    Zentro::AVFramePtr f(av_frame_alloc());
    Zentro::PacketPtr packet(av_packet_alloc());
    if (!c || !f || !packet)
        throw std::runtime_error("out of memory");
    c->width = static_cast<int>(width);
    c->height = static_cast<int>(height);
    c->pix_fmt = format;
    c->time_base = AVRational{1, 25};
    c->color_range = AVCOL_RANGE_JPEG;
    Zentro::FFCheck(avcodec_open2(c.get(), codec, nullptr), "avcodec_open2(still)");
    f->format = format;
    f->width = static_cast<int>(width);
    f->height = static_cast<int>(height);
    // Needs format, width and height set first. FFmpeg chooses the alignment, so rows may be
    // padded and the loops below must step by linesize, not by width.
    Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
    const bool packed = format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_BGR24;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t v = PatternLuma(kStillFrameNumber, x, y, width, height);
            uint8_t* row = f->data[0] + static_cast<size_t>(y) * f->linesize[0];
            // Three equal bytes make a grey pixel, so the order of the channels does not matter
            // and RGB24 and BGR24 share this line.
            if (packed)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
            else
                row[x] = v;
        }
        // Chroma planes have half the width and height: with 240 luma rows, y from 0 to 119 fills
        // the 120 chroma rows. 128 is neutral, which leaves the picture grey.
        if (!packed && y < height / 2)
            for (int plane = 1; plane < 3; ++plane)
                memset(f->data[plane] + static_cast<size_t>(y) * f->linesize[plane], 128,
                       width / 2);
    }
    f->pts = 0;
    Zentro::FFCheck(avcodec_send_frame(c.get(), f.get()), "avcodec_send_frame(still)");
    // The null frame ends the input, so an encoder that holds pictures back must now hand over its
    // packet. One receive is enough for one picture.
    Zentro::FFCheck(avcodec_send_frame(c.get(), nullptr), "avcodec_send_frame(still)");
    Zentro::FFCheck(avcodec_receive_packet(c.get(), packet.get()), "avcodec_receive_packet(still)");
    // Image encoders put a complete file into the packet, signature and headers included, so no
    // muxer is needed.
    WriteFile(path, std::string(reinterpret_cast<const char*>(packet->data),
                                static_cast<size_t>(packet->size)));
}

// Hours, minutes, seconds and milliseconds by integer division: 3723045 becomes "01:02:03,045".
std::string SrtTime(int32_t ms)
{
    char text[32];
    snprintf(text, sizeof(text), "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
             ms / 1000 % 60, ms % 1000);
    return text;
}

// Like SrtTime, but ASS counts hundredths and has a one-digit hour. The last digit is cut, not
// rounded: 3723045 becomes "1:02:03.04".
std::string AssTime(int32_t ms)
{
    char text[32];
    snprintf(text, sizeof(text), "%d:%02d:%02d.%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
             ms % 1000 / 10);
    return text;
}

// Writes the same cues in both formats. In the ASS text the Format lines define the field order,
// so the Style and Dialogue lines must change together with them.
void WriteSubtitleFiles(const std::string& dir)
{
    std::string srt;
    std::string ass = "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
                      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
                      "BackColour, Bold, Italic, Alignment, MarginL, MarginR, MarginV\n"
                      "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H00000000,0,0,2,10,10,10\n\n"
                      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                      "MarginV, Effect, Text\n";
    for (size_t i = 0; i < kSubtitleCueCount; ++i)
    {
        const SubtitleCue& cue = kSubtitleCues[i];
        // SubRip numbers its cues from 1, and the blank line ends a cue.
        srt += std::to_string(i + 1) + "\n" + SrtTime(cue.start_ms) + " --> " +
               SrtTime(cue.end_ms) + "\n" + cue.text + "\n\n";
        // The text is the last field, so commas in it do not split it.
        ass += "Dialogue: 0," + AssTime(cue.start_ms) + "," + AssTime(cue.end_ms) +
               ",Default,,0,0,0,," + cue.text + "\n";
    }
    WriteFile(MediaPath(dir, kSubtitlesSrt), srt);
    WriteFile(MediaPath(dir, kSubtitlesAss), ass);
}

// A RIFF/WAVE file whose format tag no decoder knows.
std::string UnsupportedWave()
{
    auto le16 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const uint32_t data_size = 48000;
    // The remaining fields agree with each other: 2 channels of 16 bits are 4 bytes per sample
    // frame, and 48000 frames of 4 bytes are 192000 bytes per second. Only the format tag is
    // foreign.
    std::string fmt = le16(0x7A7A) + le16(2) + le32(48000) + le32(192000) + le16(4) + le16(16);
    std::string wave = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(data_size) +
                       std::string(data_size, '\x11');
    // The RIFF size counts what follows it: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // header and 48000 bytes of data, 48036 in all.
    return "RIFF" + le32(static_cast<uint32_t>(wave.size())) + wave;
}

// Reads the finished kShortGopMp4 clip back from dir, so that clip must have been written before;
// otherwise ReadFile throws.
void WriteBadInput(const std::string& dir)
{
    WriteFile(MediaPath(dir, kEmptyFile), "");
    WriteFile(MediaPath(dir, kTextFile),
              "This is a plain text file and not a movie.\nIt only carries a movie's name.\n");
    const std::string whole = ReadFile(MediaPath(dir, kShortGopMp4.file));
    WriteFile(MediaPath(dir, kTruncatedMp4), whole.substr(0, whole.size() / 3));
    WriteFile(MediaPath(dir, kUnsupportedCodec), UnsupportedWave());
}

} // namespace

// Existing files are overwritten. The first failure throws and leaves the files written so far in
// place.
void GenerateAll(const std::string& dir)
{
    // Creates the last path component only, so the parent must exist. A directory left from an
    // earlier run is accepted.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + dir);
    // This level is global to the process and stays set after the return.
    av_log_set_level(AV_LOG_ERROR);
    for (const ClipInfo* clip : AllClips())
        GenerateClip(*clip, MediaPath(dir, clip->file));
    for (const ClipInfo* clip : RateClips())
        GenerateClip(*clip, MediaPath(dir, clip->file));
    for (const ClipInfo* clip : SoundRateClips())
        GenerateClip(*clip, MediaPath(dir, clip->file));
    GenerateClip(kStillLeadInMkv, MediaPath(dir, kStillLeadInMkv.file));
    GenerateClip(kBFramesMkv, MediaPath(dir, kBFramesMkv.file));
    for (const ClipInfo* clip : DeviceClips())
        GenerateClip(*clip, MediaPath(dir, clip->file));
    WriteStill(MediaPath(dir, kStillPng), AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24);
    WriteStill(MediaPath(dir, kStillJpeg), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P);
    WriteStill(MediaPath(dir, kStillBmp), AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24);
    WriteStill(MediaPath(dir, kStillTiff), AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24);
    WriteStill(MediaPath(dir, kStillWebp), AV_CODEC_ID_WEBP, AV_PIX_FMT_YUV420P);
    WriteStill(MediaPath(dir, kPhotoJpeg), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, kPhotoWidth,
               kPhotoHeight);
    // WriteStill takes the encoding from the codec id and never from the path, so a file's name
    // can disagree with its contents.
    WriteStill(MediaPath(dir, kPngNamedJpg), AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24);
    WriteStill(MediaPath(dir, kJpegNamedPng), AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P);
    WriteSubtitleFiles(dir);
    WriteBadInput(dir);
    GenerateInterchangeMedia(dir);
}

} // namespace TestMedia
