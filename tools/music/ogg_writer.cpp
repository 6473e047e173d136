#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <memory>

#include "analysis/audio_analysis.h"

namespace music {

namespace {

constexpr int kSerialNumber = 0x53743154;
constexpr size_t kChunkFrames = 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool WritePage(std::FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) ==
             static_cast<size_t>(page.body_len);
}

}  // namespace

bool WriteOggVorbis(const std::string& path, const Stereo& audio, float quality,
                    const std::string& title, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, ::kSampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    if (error) *error = "the Vorbis encoder refused the quality setting";
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title.c_str());

  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kSerialNumber);

  bool ok = true;
  ogg_page page;
  ogg_packet packet;
  {
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // The headers end on a page of their own, as players expect.
    while (ok && ogg_stream_flush(&stream, &page) != 0) ok = WritePage(out.get(), page);
  }

  size_t pos = 0;
  const size_t frames = audio.Frames();
  bool finished = false;
  bool endSent = false;
  while (ok && !finished) {
    if (pos < frames) {
      size_t n = std::min(kChunkFrames, frames - pos);
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        buffer[0][i] = audio.left[pos + i];
        buffer[1][i] = audio.right[pos + i];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      pos += n;
    } else if (!endSent) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
      endSent = true;
    } else {
      break;  // everything is out; the last page carried the end mark
    }
    while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (ok && vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ok && ogg_stream_pageout(&stream, &page) != 0) {
          ok = WritePage(out.get(), page);
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
  }

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  if (!ok && error) *error = "writing " + path + " failed";
  if (ok && std::fflush(out.get()) != 0) {
    if (error) *error = "writing " + path + " failed";
    ok = false;
  }
  return ok;
}

}  // namespace music
