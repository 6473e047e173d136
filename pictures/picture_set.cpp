// The picture set: the thirteen embedded PCX files in the order the show
// numbers them, and their decoding at start-up.

#include "pictures/embedded_files.h"
#include "pictures/pictures.h"

// The embedded files are 640 x 480 (their headers say so); a canvas of
// another size needs pictures drawn for it (tools/pcxgen).
static_assert(kFrameWidth == 640 && kFrameHeight == 480);

EmbeddedFile EmbeddedPicture(int32_t number) {
  if (number < 1 || number > kPictureCount) {
    return {nullptr, 0};
  }
  return kEmbeddedPictures[number - 1];
}

void DecodePictureSet(GreyPicture* pictures) {
  if (pictures == nullptr) {
    return;
  }
  for (int32_t number = 1; number <= kPictureCount; ++number) {
    const EmbeddedFile file = EmbeddedPicture(number);
    const std::unique_ptr<MemoryStream> stream = OpenMemoryStream(file.data, file.size);
    if (stream != nullptr) {
      DecodePcx(stream.get(), kFrameWidth, kFrameHeight, pictures[number - 1]);
    }
  }
}
