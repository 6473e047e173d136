// The drawings of the thirteen pictures, before their glow: PictureN draws
// picture N with its lettering at `textScale` times its size (picture 3 has
// none), on a black frame.
#pragma once

#include "layer.h"

namespace pcxgen {

Picture Picture1(double textScale);
Picture Picture2(double textScale);
Picture Picture3(double textScale);
Picture Picture4(double textScale);
Picture Picture5(double textScale);
Picture Picture6(double textScale);
Picture Picture7(double textScale);
Picture Picture8(double textScale);
Picture Picture9(double textScale);
Picture Picture10(double textScale);
Picture Picture11(double textScale);
Picture Picture12(double textScale);
Picture Picture13(double textScale);

}  // namespace pcxgen
