// The test tracks and their helpers (see test_tracks.h).

#include "tools/testtracks/test_tracks.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysis/audio_analysis.h"

namespace audiotest {
namespace {

// Builds Ogg streams in memory and supplies signals to fill them. Packets go into an
// ogg_stream_state, pages come out, and Append copies each page's header and body before a later
// libogg call can reuse their memory. Tone and Noise depend only on their arguments, so a
// SampleFunction can ask for frames in any order.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOgg(int rate, int channels, size_t frames, const SampleFunction& sample,
                               float quality, int serial) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Settings the encoder refuses give an empty vector.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing ends the page after the codebooks, so audio begins on a fresh page, as Vorbis
  // requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

  const size_t block = 1024;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next round has n = 0 and signals the end.
    const size_t n = std::min(block, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch) buffer[ch][i] = sample(ch, done + i);
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      // Zero frames tells the encoder to finish; its last packet then carries the end-of-stream
      // mark that stops the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        // Part-filled pages are held back until more packets arrive or the stream ends, so this
        // often yields nothing.
        while (ogg_stream_pageout(&os, &page) != 0) {
          Append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  // vi is cleared last because the dsp state points to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> OggWithoutVorbis() {
  std::vector<uint8_t> out;
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  // The hex escape stops at S, which is no hex digit, so the first byte is 0x7f.
  unsigned char text[] = "\x7fSOMETHING else entirely, not a Vorbis identification header";
  ogg_packet packet{};
  packet.packet = text;
  packet.bytes = long(sizeof text - 1);
  packet.b_o_s = 1;
  ogg_stream_packetin(&os, &packet);
  unsigned char more[200] = {};
  ogg_packet second{};
  second.packet = more;
  second.bytes = long(sizeof more);
  second.packetno = 1;
  second.e_o_s = 1;
  second.granulepos = 1000;
  ogg_stream_packetin(&os, &second);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
  ogg_stream_clear(&os);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

double BinHz(int bin) { return bin * double(kSampleRate) / kSpectrumWindow; }

float Tone(int bin, double amplitude, int rate, size_t frame) {
  const double pi = 3.14159265358979323846;
  return float(amplitude * std::sin(2.0 * pi * BinHz(bin) * double(frame) / rate));
}

float Noise(size_t frame, int channel) {
  uint32_t x = uint32_t(frame) * 2654435761u + uint32_t(channel) * 40503u + 12345u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  // Maps 0 to -1 and 2147483648 to 0; the largest x rounds up as a float, so 1 itself can occur.
  return float(x) / 2147483648.0f - 1.0f;
}

int PeakBin(const float* spectrum, int bins) {
  // The strict comparison below keeps the first of equal values: 1, 3, 3 gives index 1.
  int best = 0;
  for (int k = 1; k < bins; ++k)
    if (spectrum[k] > spectrum[best]) best = k;
  return best;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "audio_test_XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace audiotest
