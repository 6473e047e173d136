// The show's thirteen grey pictures: a read-only stream over bytes in memory,
// the PCX run-length decoder that reads from it, and the picture set, whose
// PCX files are compiled into the program (no picture is read from disk).
//
// Contract: nothing here reads or writes outside the buffers it is given,
// whatever the bytes or arguments; nothing reports failure except
// OpenMemoryStream, which returns nullptr. The decoder reads none of the
// header fields and keeps no line structure: width and height come from the
// caller, and every stored value is a byte widened to 0..255.
#pragma once

#include <cstdint>
#include <memory>

#include "canvas/canvas.h"

inline constexpr int32_t kPictureCount = 13;

// Greys 0..255, row-major, top row first, the canvas's size.
using GreyPicture = uint32_t[kFramePixels];

// A read-only stream over a block of bytes that it neither owns nor releases.
// `position` is the index of the next byte Read delivers, always in 0..size.
class MemoryStream {
 public:
  MemoryStream(const uint8_t* data, int32_t size);

  // Origin 0 counts from the start, 1 from the position, 2 from the end; any
  // other origin counts as 0. A target below 0 lands on byte 0, one at or
  // beyond the end on the last byte (size - 1): only Read reaches the end.
  // The target is formed with 32-bit wrap-around, as the stream's 32-bit
  // fields give it.
  virtual void Seek(int32_t offset, int32_t origin);

  // Copies whole items, at most `count` of them and never more than the bytes
  // left, into destination and returns how many it copied. A tail shorter
  // than one item stays unread; bytes of destination past those copied keep
  // their values. Item size 0 copies nothing.
  virtual uint32_t Read(void* destination, uint32_t itemSize, uint32_t count);

  // Returns 0 and changes nothing: the stream can still be sought and read.
  virtual int32_t Close();

  virtual ~MemoryStream() = default;

  const uint8_t* data;
  int32_t size;
  int32_t position;
};

// A new stream at position 0 over data[0..size-1]; nullptr for null data,
// size <= 0, or when the object cannot be allocated.
std::unique_ptr<MemoryStream> OpenMemoryStream(const uint8_t* data, int32_t size);

// Rewinds the stream, reads (and ignores) a 128-byte header, then run-length
// decodes width * height pixels into destination: a byte below 0xC0 is one
// pixel; a byte 0xC0 + n is a run of n (0..63) copies of the byte after it.
// Runs are clipped at the total. If the stream runs out first, decoding stops
// and the rest of destination keeps its values. A total of 0 or below, one
// that does not fit int32, or a null destination writes nothing (the stream
// is still rewound, its header read and the stream closed). Ends with Close;
// never releases the stream. A null stream does nothing. The pixels of a
// plain MemoryStream are read in place (its position then stands just past
// the last byte used); a stream that overrides Read is read one byte per call.
void DecodePcx(MemoryStream* stream, int32_t width, int32_t height, uint32_t* destination);

// One embedded PCX file: its bytes and length.
struct EmbeddedFile {
  const uint8_t* data;
  int32_t size;
};

// Picture `number` (1..13) of the set; {nullptr, 0} for any other number.
EmbeddedFile EmbeddedPicture(int32_t number);

// Decodes the set: pictures[0..12] receive pictures 1..13, each through
// OpenMemoryStream and DecodePcx(stream, 640, 480, picture), in that order.
// A picture whose stream cannot be made keeps what it held.
void DecodePictureSet(GreyPicture* pictures);
