// The streaming Ogg Vorbis decoder: libvorbisfile over a range of a file
// (opened by file_section.h) or a memory block, feeding the mix-down to
// stereo and the resampler to the analysis's rate (stereo_mix.h), chained sections with
// other formats included.
//
// The source is opened as a stream, without a seek callback: vorbisfile then
// reads the headers and nothing else, where a seekable open searches the
// file from its end for the last page, a search that grows with the square
// of the non-Ogg bytes after the track. Rewind opens the stream again from
// the top, and the length is found by one pass over the pages when asked.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "analysis/audio_analysis.h"
#include "analysis/file_section.h"
#include "analysis/stereo_mix.h"

namespace {

// vorbisfile reports a hole for every damaged stretch it skips; a source
// that yields nothing but errors this many times in a row is taken as ended.
constexpr int kMaxErrorsInARow = 256;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

struct OggDecoder::Impl {
  // The byte source: a range of a file or a memory block.
  std::FILE* file = nullptr;  // read with pread at begin + position
  const uint8_t* memory = nullptr;
  uint64_t begin = 0;   // file offset of the range's first byte
  uint64_t size = 0;    // bytes in the range
  uint64_t position = 0;

  OggVorbis_File vf{};
  bool open = false;
  int link = -1;
  StereoMix mix;
  double length = -2;  // seconds; -2 until measured, -1 unknown

  static size_t ReadCallback(void* ptr, size_t itemSize, size_t items, void* source);
  size_t ReadAt(uint64_t at, uint8_t* out, size_t count) const;
  bool PageAt(uint64_t at, int64_t* granule, int* serial) const;
  bool LastPage(int64_t* granule, int* serial) const;
  double WalkLength() const;
  double MeasureLength() const;

  bool Start(std::string* error);
  bool UseLink(int newLink);
  bool Decode();
  void Reset();
};

size_t OggDecoder::Impl::ReadCallback(void* ptr, size_t itemSize, size_t items, void* source) {
  Impl* d = static_cast<Impl*>(source);
  errno = 0;
  if (itemSize == 0 || items == 0) return 0;
  const uint64_t left = d->size - std::min(d->position, d->size);
  const uint64_t wanted = std::min<uint64_t>(uint64_t(items), left / itemSize) * itemSize;
  if (wanted == 0) return 0;
  const size_t got = d->ReadAt(d->position, static_cast<uint8_t*>(ptr), size_t(wanted));
  if (got == 0) return 0;  // errno tells vorbisfile whether reading failed
  errno = 0;
  d->position += got;
  return got / itemSize;
}

// Up to `count` bytes of the range from `at`: fewer at its end, at the end
// of a file that shrank, or before a read error (0 with errno set when
// nothing could be read).
size_t OggDecoder::Impl::ReadAt(uint64_t at, uint8_t* out, size_t count) const {
  if (at >= size) return 0;
  count = size_t(std::min<uint64_t>(count, size - at));
  if (memory) {
    std::memcpy(out, memory + at, count);
    return count;
  }
  const int fd = fileno(file);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out + got, count - got, off_t(begin + at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error (reported when nothing was read) or the file shrank
    got += size_t(n);
  }
  return got;
}

// Whether a whole, intact Ogg page starts at `at`; its granule position and
// stream serial number.
bool OggDecoder::Impl::PageAt(uint64_t at, int64_t* granule, int* serial) const {
  uint8_t header[27 + 255];
  if (ReadAt(at, header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0) return false;
  const size_t segments = header[26];
  if (ReadAt(at + 27, header + 27, segments) != segments) return false;
  size_t bodyBytes = 0;
  for (size_t i = 0; i < segments; ++i) bodyBytes += header[27 + i];
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  const size_t pageBytes = 27 + segments + bodyBytes;
  char* buffer = ogg_sync_buffer(&sync, long(pageBytes));
  bool intact = false;
  if (buffer && ReadAt(at, reinterpret_cast<uint8_t*>(buffer), pageBytes) == pageBytes) {
    ogg_sync_wrote(&sync, long(pageBytes));
    ogg_page page;
    // The page's checksum is tested here: a match of "OggS" inside other
    // data is no page.
    if (ogg_sync_pageseek(&sync, &page) == long(pageBytes)) {
      *granule = ogg_page_granulepos(&page);
      *serial = ogg_page_serialno(&page);
      intact = true;
    }
  }
  ogg_sync_clear(&sync);
  return intact;
}

// The last intact page that ends a packet, found from the end of the source
// backwards; every byte is looked at once, so the time follows the distance
// from that page to the end.
bool OggDecoder::Impl::LastPage(int64_t* granule, int* serial) const {
  constexpr size_t kChunk = 1 << 16;
  std::vector<uint8_t> chunk(kChunk + 3);
  uint64_t end = size;  // candidates start before here
  while (end > 0) {
    const uint64_t start = end > kChunk ? end - kChunk : 0;
    const size_t got = ReadAt(start, chunk.data(), size_t(end - start) + 3);
    for (size_t i = std::min(got, size_t(end - start) + 3); i-- > 0;) {
      if (i + 4 > got || std::memcmp(chunk.data() + i, "OggS", 4) != 0) continue;
      if (PageAt(start + i, granule, serial) && *granule >= 0) return true;
    }
    end = start;
  }
  return false;
}

// The track's length from its last page when the track is one stream; else
// (a chained file) from one pass over its pages.
double OggDecoder::Impl::MeasureLength() const {
  int64_t granule = 0;
  int serial = 0;
  if (!LastPage(&granule, &serial)) return -1;
  // The first page of the source names the first stream.
  int64_t firstGranule = 0;
  int firstSerial = 0;
  if (!PageAt(0, &firstGranule, &firstSerial) || firstSerial != serial) return WalkLength();
  const vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&vf), -1);
  if (!info || info->rate <= 0) return -1;
  return double(granule) / double(info->rate);
}

// The track's length from one pass over its pages: for each Vorbis stream
// (a chained section), its last granule position over its sample rate.
double OggDecoder::Impl::WalkLength() const {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  struct Section {
    int serial;
    long rate;
    int64_t last;
  };
  std::vector<Section> sections;
  constexpr size_t kChunk = 1 << 16;
  uint64_t at = 0;
  bool failed = false;
  for (;;) {
    char* buffer = ogg_sync_buffer(&sync, long(kChunk));
    if (!buffer) {
      failed = true;
      break;
    }
    const size_t got = ReadAt(at, reinterpret_cast<uint8_t*>(buffer), kChunk);
    if (got == 0) break;
    at += got;
    ogg_sync_wrote(&sync, long(got));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) != 0) {
      if (page.body_len < 0) continue;  // a skipped stretch (-1 from pageout is not a page)
      const int serial = ogg_page_serialno(&page);
      const unsigned char* body = page.body;
      if (ogg_page_bos(&page)) {
        // A Vorbis identification header: 1, "vorbis", version, channels, rate.
        if (page.body_len >= 16 && body[0] == 1 && std::memcmp(body + 1, "vorbis", 6) == 0) {
          const long rate = long(body[12]) | long(body[13]) << 8 | long(body[14]) << 16 |
                            long(body[15]) << 24;
          if (rate > 0) sections.push_back({serial, rate, 0});
        }
        continue;
      }
      const int64_t granule = ogg_page_granulepos(&page);
      for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        if (it->serial == serial) {
          if (granule > it->last) it->last = granule;
          break;
        }
    }
  }
  ogg_sync_clear(&sync);
  if (failed || sections.empty()) return -1;
  double seconds = 0;
  for (const Section& s : sections) seconds += double(s.last) / double(s.rate);
  return seconds > 0 ? seconds : -1;
}

void OggDecoder::Impl::Reset() {
  if (open) ov_clear(&vf);
  open = false;
  if (file) std::fclose(file);
  file = nullptr;
  memory = nullptr;
  begin = size = position = 0;
  link = -1;
  length = -2;
}

bool OggDecoder::Impl::Start(std::string* error) {
  // No seek or tell: a stream, opened by its headers alone.
  ov_callbacks callbacks{};
  callbacks.read_func = &ReadCallback;
  callbacks.seek_func = nullptr;
  callbacks.close_func = nullptr;
  callbacks.tell_func = nullptr;
  position = 0;
  link = -1;
  const int result = ov_open_callbacks(this, &vf, nullptr, 0, callbacks);
  if (result != 0) {
    // A failed open has cleared vf itself; the source is still ours.
    switch (result) {
      case OV_EREAD: SetError(error, "cannot read the file"); break;
      case OV_ENOTVORBIS: SetError(error, "not an Ogg Vorbis file"); break;
      case OV_EVERSION: SetError(error, "unsupported Vorbis version"); break;
      case OV_EBADHEADER: SetError(error, "damaged Vorbis header"); break;
      default: SetError(error, "not an Ogg Vorbis file"); break;
    }
    return false;
  }
  open = true;
  if (!UseLink(-1)) {
    SetError(error, "unsupported sample rate or channel count");
    return false;
  }
  return true;
}

// Takes the rate and channels of a chained section: from the top (link -1),
// or the section the stream has come to.
bool OggDecoder::Impl::UseLink(int newLink) {
  vorbis_info* info = ov_info(&vf, newLink);
  if (!info || !StereoMix::Supports(info->rate, info->channels)) return false;
  if (link < 0) mix.Start(int(info->rate), info->channels);
  else mix.ChangeFormat(int(info->rate), info->channels);
  link = newLink < 0 ? 0 : newLink;
  return true;
}

// Decodes one block into the resampler; false once the source has ended.
bool OggDecoder::Impl::Decode() {
  for (int errors = 0; errors < kMaxErrorsInARow;) {
    float** pcm = nullptr;
    int section = 0;
    const long frames = ov_read_float(&vf, &pcm, StereoMix::kBlockFrames, &section);
    if (frames == 0) return false;
    if (frames < 0) {  // OV_HOLE: damaged data skipped; others: a bad section
      ++errors;
      continue;
    }
    if (section != link && !UseLink(section)) return false;
    vorbis_info* info = ov_info(&vf, section);
    if (!info || info->channels != mix.channels() || frames > StereoMix::kBlockFrames)
      return false;
    mix.PushPlanar(pcm, size_t(frames));
    return true;
  }
  return false;
}

OggDecoder::OggDecoder() : impl_(new Impl) {}

OggDecoder::~OggDecoder() { Close(); }

bool OggDecoder::OpenRange(const char* path, uint64_t offset, uint64_t length,
                           std::string* error) {
  Close();
  uint64_t range = 0;
  std::FILE* file = OpenFileSection(path, offset, length, &range, error);
  if (!file) return false;
  impl_->file = file;
  impl_->begin = offset;
  impl_->size = range;
  impl_->position = 0;
  if (!impl_->Start(error)) {
    impl_->Reset();
    return false;
  }
  return true;
}

bool OggDecoder::OpenMemory(const uint8_t* data, size_t size, std::string* error) {
  Close();
  if (!data || size == 0) {
    SetError(error, "no data");
    return false;
  }
  impl_->memory = data;
  impl_->size = size;
  impl_->position = 0;
  if (!impl_->Start(error)) {
    impl_->Reset();
    return false;
  }
  return true;
}

size_t OggDecoder::Read(float* interleaved, size_t frames) {
  Impl& d = *impl_;
  if (!d.open) return 0;
  return d.mix.Read(interleaved, frames, [&d] { return d.Decode(); });
}

bool OggDecoder::Rewind() {
  Impl& d = *impl_;
  if (!d.open) return false;
  // The stream again from its first byte (the source itself stays open).
  ov_clear(&d.vf);
  d.open = false;
  return d.Start(nullptr);
}

int OggDecoder::sourceRate() const { return impl_->open ? impl_->mix.rate() : 0; }

int OggDecoder::sourceChannels() const { return impl_->open ? impl_->mix.channels() : 0; }

double OggDecoder::lengthSeconds() const {
  if (!impl_->open) return -1.0;
  if (impl_->length == -2) impl_->length = impl_->MeasureLength();
  return impl_->length;
}

void OggDecoder::Close() { impl_->Reset(); }
