// Ogg Vorbis output of the track (see ogg_writer.h): libvorbis's VBR encoder
// fed in chunks of 1024 frames, its packets paged into one logical stream of
// a fixed serial number, the headers on a page of their own.

#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis/audio_analysis.h"

namespace music {

namespace {

constexpr int kSerialNumber = 0x53743154;
constexpr size_t kChunkFrames = 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Header and body are separate buffers, so they go out in that order; a short write of either
// gives false.
bool WritePage(std::FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) ==
             static_cast<size_t>(page.body_len);
}

// The encoder and the stream, set up for stereo at the show's rate and
// cleared when it goes.
class VorbisStream {
 public:
  VorbisStream(float quality, const std::string& title) {
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, 2, ::kSampleRate, quality) != 0) return;
    ready_ = true;
    vorbis_comment_init(&comment_);
    vorbis_comment_add_tag(&comment_, "TITLE", title.c_str());
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, kSerialNumber);
  }
  ~VorbisStream() {
    if (ready_) {
      ogg_stream_clear(&stream_);
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
      vorbis_comment_clear(&comment_);
    }
    vorbis_info_clear(&info_);
  }
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // False when the encoder refused the quality setting.
  bool ready() const { return ready_; }

  bool WriteHeaders(std::FILE* out) {
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &commentHeader);
    ogg_stream_packetin(&stream_, &codeHeader);
    ogg_page page;
    bool ok = true;
    while (ok && ogg_stream_flush(&stream_, &page) != 0) ok = WritePage(out, page);
    return ok;
  }

  // Encodes the whole of `audio` and writes its pages, the last with the end
  // mark.
  bool WriteAudio(std::FILE* out, const Stereo& audio) {
    size_t pos = 0;
    const size_t frames = audio.Frames();
    bool ok = true, finished = false, endSent = false;
    while (ok && !finished) {
      if (pos < frames) {
        const size_t n = std::min(kChunkFrames, frames - pos);
        float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
          buffer[0][i] = audio.left[pos + i];
          buffer[1][i] = audio.right[pos + i];
        }
        vorbis_analysis_wrote(&dsp_, static_cast<int>(n));
        pos += n;
      } else if (!endSent) {
        vorbis_analysis_wrote(&dsp_, 0);  // end of stream
        endSent = true;
      } else {
        break;  // everything is out; the last page carried the end mark
      }
      ok = WriteBlocks(out, &finished);
    }
    return ok;
  }

 private:
  // Writes the pages of every block the encoder has ready; *finished once
  // the page with the end mark is out.
  bool WriteBlocks(std::FILE* out, bool* finished) {
    bool ok = true;
    ogg_packet packet;
    ogg_page page;
    while (ok && vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      while (ok && vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
        ogg_stream_packetin(&stream_, &packet);
        while (ok && ogg_stream_pageout(&stream_, &page) != 0) {
          ok = WritePage(out, page);
          if (ogg_page_eos(&page)) *finished = true;
        }
      }
    }
    return ok;
  }

  bool ready_ = false;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  ogg_stream_state stream_;
};

}  // namespace

bool WriteOggVorbis(const std::string& path, const Stereo& audio, float quality,
                    const std::string& title, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) {
    if (error) *error = "cannot open it: " + std::string(std::strerror(errno));
    return false;
  }
  VorbisStream stream(quality, title);
  if (!stream.ready()) {
    if (error) *error = "the Vorbis encoder refused the quality setting";
    return false;
  }
  bool ok = stream.WriteHeaders(out.get()) && stream.WriteAudio(out.get(), audio);
  if (std::fclose(out.release()) != 0) ok = false;
  if (!ok && error) *error = "writing it failed: " + std::string(std::strerror(errno));
  return ok;
}

}  // namespace music
