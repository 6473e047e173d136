// The streaming Ogg Vorbis decoder: libvorbisfile over a range of a file
// (opened by file_section.h) or a memory block, feeding the mix-down to
// stereo and the resampler to 44100 Hz (stereo_mix.h), chained sections with
// other formats included.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "platform/audio/audio_analysis.h"
#include "platform/audio/file_section.h"
#include "platform/audio/stereo_mix.h"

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

  static size_t ReadCallback(void* ptr, size_t itemSize, size_t items, void* source);
  static int SeekCallback(void* source, ogg_int64_t offset, int whence);
  static long TellCallback(void* source);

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
  if (d->memory) {
    std::memcpy(ptr, d->memory + d->position, size_t(wanted));
    d->position += wanted;
    return size_t(wanted / itemSize);
  }
  const int fd = fileno(d->file);
  uint64_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(fd, static_cast<uint8_t*>(ptr) + got, size_t(wanted - got),
                              off_t(d->begin + d->position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (got > 0) break;  // report what was read; the error comes back next time
      return 0;            // errno tells vorbisfile that reading failed
    }
    if (n == 0) break;     // the file shrank
    got += uint64_t(n);
  }
  errno = 0;
  d->position += got;
  return size_t(got / itemSize);
}

int OggDecoder::Impl::SeekCallback(void* source, ogg_int64_t offset, int whence) {
  Impl* d = static_cast<Impl*>(source);
  int64_t base = 0;
  if (whence == SEEK_SET) base = 0;
  else if (whence == SEEK_CUR) base = int64_t(d->position);
  else if (whence == SEEK_END) base = int64_t(d->size);
  else return -1;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  const int64_t target = base + offset;
  if (uint64_t(target) > d->size) return -1;
  d->position = uint64_t(target);
  return 0;
}

long OggDecoder::Impl::TellCallback(void* source) {
  return long(static_cast<Impl*>(source)->position);
}

void OggDecoder::Impl::Reset() {
  if (open) ov_clear(&vf);
  open = false;
  if (file) std::fclose(file);
  file = nullptr;
  memory = nullptr;
  begin = size = position = 0;
  link = -1;
}

bool OggDecoder::Impl::Start(std::string* error) {
  ov_callbacks callbacks{};
  callbacks.read_func = &ReadCallback;
  callbacks.seek_func = &SeekCallback;
  callbacks.close_func = nullptr;
  callbacks.tell_func = &TellCallback;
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
  // vorbisfile may leave a chained file past its first section when it has
  // scanned the sections; start from the top.
  if (ov_seekable(&vf) && ov_raw_seek(&vf, 0) != 0) {
    SetError(error, "cannot read the file");
    return false;
  }
  if (!UseLink(ov_seekable(&vf) ? 0 : -1)) {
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
  if (!d.open || !ov_seekable(&d.vf) || ov_raw_seek(&d.vf, 0) != 0) return false;
  d.link = -1;
  return d.UseLink(0);
}

int OggDecoder::sourceRate() const { return impl_->open ? impl_->mix.rate() : 0; }

int OggDecoder::sourceChannels() const { return impl_->open ? impl_->mix.channels() : 0; }

double OggDecoder::lengthSeconds() const {
  if (!impl_->open || !ov_seekable(&impl_->vf)) return -1.0;
  const double seconds = ov_time_total(&impl_->vf, -1);
  return seconds >= 0 ? seconds : -1.0;
}

void OggDecoder::Close() { impl_->Reset(); }
