// The plain model of the line field and of the row converters: the rules
// written out one pixel and one step at a time, with nothing tuned and
// nothing taken from the code it checks. The fast code in linefield/ and
// display/ must agree with it bit for bit; the tests compare the two and the
// benchmarks measure one against the other.
#pragma once

#include <cstdint>

#include "linefield/line_field.h"

// Overrides all four operations with the plain versions, so that a model
// object and a fast object can run side by side. The model draws from the
// same process-wide RuntimeRand as the fast code; a comparison saves and
// restores the generator state around each run.
class ModelLineField : public LineField {
 public:
  void Init(int32_t width, int32_t height) override;
  void Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
              LineFieldMode mode) override;
  void FeedbackFilter(uint32_t* frame, const uint32_t* picture, float level) override;
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                const uint32_t* picture) override;
};

// The row converters, one pixel at a time.
void ModelCopyRow32(uint8_t* destination, const uint32_t* source, uint32_t count);
void ModelConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count);
void ModelConvertRow565(uint8_t* destination, const uint32_t* source, uint32_t count);
void ModelConvertRow555(uint8_t* destination, const uint32_t* source, uint32_t count);
