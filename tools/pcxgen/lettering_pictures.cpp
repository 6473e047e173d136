// The pictures that are lettering, alone or with a few small shapes:
// pictures 1, 2, 4, 5 and 7 to 12.

#include "picture_drawings.h"

#include <vector>

#include "shapes.h"
#include "text.h"

namespace pcxgen {

namespace {

// A block of lettering centred on centreY, and nothing else.
Picture Lettering(double scale, const std::vector<TextLine>& lines, double centreY, double pitch,
                  bool quantised) {
  Layer text;
  DrawBlock(text.cr(), scale, lines, centreY, pitch);
  // No art layer is passed, so the ink is the lettering alone, and the dpi stays at Compose's
  // default of 183.
  return Compose(text, nullptr, quantised);
}

}  // namespace

Picture Picture1(double scale) {  // the title: two lines, centred
  return Lettering(scale, {{"LINE FIELD", 50, Face::kBold, 255, 5, 2.5},
                           {"a show in light and sound", 20, Face::kBook, 238, 1, 0.8}},
                   240, 1.9, true);
}

Picture Picture2(double scale) {  // credits: two lines, centred
  return Lettering(scale, {{"CODE   MUSIC   PICTURES", 27, Face::kBold, 255, 3, 3},
                           {"made by us, for you, tonight", 19, Face::kBook, 238, 1, 0.8}},
                   240, 1.9, true);
}

Picture Picture4(double scale) {  // one line of lettering and a few small shapes
  // Lettering and shapes get a layer each, so Compose can take the lighter pixel where they meet
  // instead of blending one over the other.
  Layer text, art;
  // The scale goes to the lettering alone. The shapes below keep their size and place whatever the
  // scale, so lettering that grows too far can run into them.
  DrawBlock(text.cr(), scale, {{"HERE IT COMES", 34, Face::kBold, 255, 3, 3}}, 232);
  ShapeRow(art.cr(), Shape::kDiamond, 5, 292, 34, 7, 220);
  ShapeRow(art.cr(), Shape::kDot, 2, 178, 300, 3, 200);
  // Passing false leaves the antialiased edges and the halo in their full range of greys instead
  // of multiples of 17.
  return Compose(text, &art, false);
}

Picture Picture5(double scale) {  // three lines, centred, large
  return Lettering(scale, {{"LIGHT", 51, Face::kBold, 255, 3, 1},
                           {"MEETS", 51, Face::kBold, 255, 3, 1},
                           {"SOUND", 51, Face::kBold, 255, 3, 1}},
                   240, 1.25, true);
}

Picture Picture7(double scale) {  // one word, centred
  return Lettering(scale, {{"drift", 34, Face::kBold, 255, 2, 2.5}}, 240, 1.3, true);
}

Picture Picture8(double scale) {  // three lines and small shapes
  // Both layers start fully transparent, which reads as black, so the order in which they are
  // drawn on does not matter.
  Layer text, art;
  DrawBlock(text.cr(), scale, {{"LOUDER", 30, Face::kBold, 255, 2, 3.5},
                               {"BRIGHTER", 30, Face::kBold, 255, 2, 3.5},
                               {"FASTER", 30, Face::kBold, 255, 2, 3.5}},
            240, 1.45);
  ShapeRow(art.cr(), Shape::kTriangle, 7, 170, 36, 6, 230);
  ShapeRow(art.cr(), Shape::kTriangle, 7, 312, 36, 6, 230);
  return Compose(text, &art, false);
}

Picture Picture9(double scale) {  // seven lines in the upper middle
  return Lettering(scale, {{"somewhere a chord", 23, Face::kBold, 255, 1, 1.2},
                           {"holds the whole room", 23, Face::kBold, 255, 1, 1.2},
                           {"a thousand threads", 23, Face::kBold, 255, 1, 1.2},
                           {"pulled into light", 23, Face::kBold, 255, 1, 1.2},
                           {"and let go", 23, Face::kBold, 255, 1, 1.2},
                           {"and pulled", 23, Face::kBold, 255, 1, 1.2},
                           {"again", 23, Face::kBold, 255, 1, 1.2}},
                   186, 1.38, true);
}

Picture Picture10(double scale) {  // three lines, centred
  // The one picture made through Lettering that is not quantised; its halo keeps the greys in
  // between.
  return Lettering(scale, {{"ONE", 31, Face::kBold, 255, 4, 3},
                           {"MORE", 31, Face::kBold, 255, 4, 3},
                           {"TIME", 31, Face::kBold, 255, 4, 3}},
                   240, 1.4, false);
}

Picture Picture11(double scale) {  // two lines and small shapes
  Layer text, art;
  DrawBlock(text.cr(), scale, {{"FALLING APART", 25, Face::kBold, 255, 1, 3},
                               {"COMING TOGETHER", 25, Face::kBold, 255, 1, 3}},
            240, 1.6);
  // Nine squares a row, 40 pixels apart from x = 160 to 480, so the rows are centred on x = 320.
  // They lie at y = 180 and 300, each 60 pixels from the lettering's centre at 240.
  for (int i = 0; i < 9; ++i) {
    // The angle alternates between 0 and an eighth of a turn, so upright squares and squares on
    // their corners take turns.
    DrawShape(art.cr(), Shape::kSquare, 160 + i * 40, 180, 5, kPi / 4 * (i % 2), 220);
    // The i + 1 puts the lower row out of step with the upper: at i = 0 the upper square is
    // upright and the lower one stands on its corner.
    DrawShape(art.cr(), Shape::kSquare, 160 + i * 40, 300, 5, kPi / 4 * ((i + 1) % 2), 220);
  }
  return Compose(text, &art, false);
}

Picture Picture12(double scale) {  // three lines and small shapes
  Layer text, art;
  DrawBlock(text.cr(), scale, {{"THIRTEEN PICTURES", 28, Face::kBold, 255, 2, 3},
                               {"THREE THOUSAND LINES", 28, Face::kBold, 255, 2, 3},
                               {"ONE TRACK", 28, Face::kBold, 255, 2, 3}},
            240, 1.45);
  // Six circles down each side, from y = 140 to 340, which centres the columns on 240 like the
  // lettering.
  for (int i = 0; i < 6; ++i) {
    DrawShape(art.cr(), Shape::kCircle, 40, 140 + i * 40, 7, 0, 220);
    // Mirrors the left column: its centres are 40 pixels in from the right edge, at x = 600 in a
    // 640-pixel frame.
    DrawShape(art.cr(), Shape::kCircle, kWidth - 40, 140 + i * 40, 7, 0, 220);
  }
  // Where wide lettering reaches a circle of grey 220, a letter's 255 wins, and a letter's fainter
  // edge leaves the circle as it was.
  return Compose(text, &art, false);
}

}  // namespace pcxgen
