// The start dialog's resource bytes and the icon's: the exact layouts that a
// Windows build embeds, checked field by field at their offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/show_icon.h"
#include "resources/start_dialog.h"

namespace {

// The resource serialisers are checked by reading their output back as little-endian words, double
// words and UTF-16 strings at fixed or running offsets. The dialog tests look up a template,
// serialise it and walk the bytes, with a cursor that Text moves along, while the icon tests
// compare the image, the group entry and the whole file with one another. Reads go through at(),
// so output that is too short raises an exception and fails the test instead of reading outside
// the vector.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  // The high word is widened before the shift so that its top bit stays unsigned: the words 0x08C5
  // and 0x80C0 give 0x80C008C5.
  return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}
// Reads a zero-terminated UTF-16LE string; `at` moves past the terminator.
std::string Text(const std::vector<uint8_t>& b, size_t& at) {
  std::string s;
  // The cast drops the high byte of each unit, which is enough for the plain ASCII titles compared
  // here.
  for (uint16_t c; (c = Word(b, at)) != 0; at += 2) s.push_back(static_cast<char>(c));
  at += 2;
  return s;
}

struct ItemExpectation {
  uint32_t exStyle, style;
  int16_t x, y, cx, cy;
  uint32_t id;
  const char* title;
};

TEST(StartDialogTemplate, FindsOnlyTheStartDialog) {
  ASSERT_NE(FindDialogTemplate(IDD_START), nullptr);
  EXPECT_EQ(FindDialogTemplate(IDD_START)->id, 101);
  EXPECT_EQ(FindDialogTemplate(102), nullptr) << "102 is the icon group, not a dialog";
  EXPECT_EQ(FindDialogTemplate(0), nullptr);
  // A failed lookup gives a null pointer, and serialising that gives no bytes, so the two calls
  // can be chained without a check in between.
  EXPECT_TRUE(SerializeDialogTemplate(nullptr).empty());
}

TEST(StartDialogTemplate, HeaderBytesAreTheExtendedForm) {
  const std::vector<uint8_t> b = SerializeDialogTemplate(FindDialogTemplate(IDD_START));
  // The header ends at 62 and the first item starts at the next multiple of four, 64.
  ASSERT_GE(b.size(), 64u);
  EXPECT_EQ(Word(b, 0), 1) << "dlgVer";
  EXPECT_EQ(Word(b, 2), 0xFFFF) << "signature";
  EXPECT_EQ(Dword(b, 4), 0u) << "helpID";
  EXPECT_EQ(Dword(b, 8), 0u) << "exStyle";
  EXPECT_EQ(Dword(b, 12), 0x80C008C5u) << "style";
  EXPECT_EQ(Word(b, 16), 3) << "cDlgItems: the button and two check boxes";
  EXPECT_EQ(Word(b, 18), 0) << "x";
  EXPECT_EQ(Word(b, 20), 0) << "y";
  EXPECT_EQ(Word(b, 22), 140) << "cx";
  EXPECT_GE(Word(b, 24), 16) << "cy grows from 16 to fit the check boxes";
  EXPECT_EQ(Word(b, 26), 0) << "menu: none";
  EXPECT_EQ(Word(b, 28), 0) << "class: none";
  // From here the offsets depend on string lengths: the empty title takes 2 bytes, up to 32, the
  // font fields 6, up to 38, and "Small Fonts" with its terminator 12 units or 24 bytes, up to 62.
  size_t at = 30;
  EXPECT_EQ(Text(b, at), "") << "title";
  EXPECT_EQ(Word(b, at), 7) << "pointsize";
  EXPECT_EQ(Word(b, at + 2), 0) << "weight";
  EXPECT_EQ(b.at(at + 4), 0) << "italic";
  EXPECT_EQ(b.at(at + 5), 1) << "charset";
  at += 6;
  EXPECT_EQ(Text(b, at), "Small Fonts");
  EXPECT_EQ(at, 62u) << "the header ends after the typeface";
}

TEST(StartDialogTemplate, ItemsAreDwordAlignedWithTheirFields) {
  const DialogTemplate* dialog = FindDialogTemplate(IDD_START);
  const std::vector<uint8_t> b = SerializeDialogTemplate(dialog);
  // The button's rectangle is fixed here, while the check boxes take theirs from the template;
  // this test proves that the values are written correctly, and the layout test below judges where
  // they lie.
  const ItemExpectation expected[] = {
      {0x00020000, 0x50000000, 0, 0, 140, 15, 1, "who cares"},
      {0, 0x50010003, dialog->items[1].x, dialog->items[1].y, dialog->items[1].cx,
       dialog->items[1].cy, 1000, "music"},
      {0, 0x50010003, dialog->items[2].x, dialog->items[2].y, dialog->items[2].cx,
       dialog->items[2].cy, 1001, "full screen"},
  };
  size_t at = 62;
  for (const ItemExpectation& e : expected) {
    SCOPED_TRACE(e.title);
    EXPECT_EQ(b.at(at), 0) << "padding before the item";
    EXPECT_EQ(b.at(at + 1), 0) << "padding before the item";
    // Rounds up to a multiple of four, so 62 becomes 64. The first item then ends at 114 and the
    // second at 158, both again two past a multiple of four, which is why exactly two padding
    // bytes are checked above.
    at = (at + 3) & ~size_t{3};
    EXPECT_EQ(Dword(b, at), 0u) << "helpID";
    EXPECT_EQ(Dword(b, at + 4), e.exStyle) << "exStyle";
    EXPECT_EQ(Dword(b, at + 8), e.style) << "style";
    EXPECT_EQ(static_cast<int16_t>(Word(b, at + 12)), e.x);
    EXPECT_EQ(static_cast<int16_t>(Word(b, at + 14)), e.y);
    EXPECT_EQ(static_cast<int16_t>(Word(b, at + 16)), e.cx);
    EXPECT_EQ(static_cast<int16_t>(Word(b, at + 18)), e.cy);
    EXPECT_EQ(Dword(b, at + 20), e.id) << "id";
    EXPECT_EQ(Word(b, at + 24), 0xFFFF) << "class by ordinal";
    EXPECT_EQ(Word(b, at + 26), 0x0080) << "the button class";
    // The fixed part is 24 bytes, followed by two words for the class; the title starts right
    // after them.
    at += 28;
    EXPECT_EQ(Text(b, at), e.title);
    EXPECT_EQ(Word(b, at), 0) << "no creation data";
    at += 2;
  }
  // The last item ends at 214 and is not padded, since alignment belongs to the start of an item.
  EXPECT_EQ(at, b.size()) << "nothing follows the last item";
}

TEST(StartDialogTemplate, CheckBoxesFitBelowTheButtonInsideTheDialog) {
  const DialogTemplate* d = FindDialogTemplate(IDD_START);
  const DialogItemTemplate& button = d->items[0];
  for (int i = 1; i < d->cDlgItems; ++i) {
    const DialogItemTemplate& box = d->items[i];
    SCOPED_TRACE(box.title);
    EXPECT_GE(box.y, button.y + button.cy) << "below the button";
    EXPECT_GE(box.x, 0);
    EXPECT_LE(box.x + box.cx, d->cx);
    EXPECT_LE(box.y + box.cy, d->cy);
  }
  const DialogItemTemplate& music = d->items[1];
  const DialogItemTemplate& full = d->items[2];
  // Either box may be the left one, and touching edges are allowed because x + cx is the first
  // column past a box.
  EXPECT_TRUE(music.x + music.cx <= full.x || full.x + full.cx <= music.x)
      << "the boxes do not overlap";
}

TEST(ShowIcon, ImageIsBlackOpaque32x32In16Colours) {
  const std::vector<uint8_t> img = IconImageBytes(kShowIcon);
  // The header takes 40 bytes and 16 palette entries 64. A row of 32 pixels needs 16 bytes at 4
  // bits and 4 bytes in the 1-bit mask, so the total is 40 + 64 + 512 + 128 = 744.
  ASSERT_EQ(img.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);
  EXPECT_EQ(Dword(img, 0), 40u) << "BITMAPINFOHEADER size";
  EXPECT_EQ(Dword(img, 4), 32u) << "width";
  EXPECT_EQ(Dword(img, 8), 64u) << "height counts both masks";
  EXPECT_EQ(Word(img, 12), 1) << "planes";
  EXPECT_EQ(Word(img, 14), 4) << "bit count";
  EXPECT_EQ(Dword(img, 16), 0u) << "BI_RGB";
  EXPECT_EQ(Dword(img, 40), 0u) << "palette entry 0 is black";
  // Starts at byte 104, just after the palette. Zero serves both parts: as a pixel it selects the
  // black entry 0, and as a mask bit it means opaque.
  for (size_t i = 40 + 64; i < img.size(); ++i) {
    ASSERT_EQ(img[i], 0) << "pixel or mask byte " << i << ": index 0, opaque";
  }
}

TEST(ShowIcon, GroupAndFileNameTheOneImage) {
  const std::vector<uint8_t> img = IconImageBytes(kShowIcon);
  const std::vector<uint8_t> group = IconGroupBytes(kShowIcon);
  // A group entry is 14 bytes because it ends in a 2-byte image id. In an icon file a 4-byte
  // offset takes that place, making the entry 16 bytes and the image start at 6 + 16 = 22.
  ASSERT_EQ(group.size(), 6u + 14);
  EXPECT_EQ(Word(group, 2), 1) << "type icon";
  EXPECT_EQ(Word(group, 4), 1) << "one image";
  EXPECT_EQ(group[6], 32);
  EXPECT_EQ(group[7], 32);
  EXPECT_EQ(group[8], 16) << "colour count";
  EXPECT_EQ(Word(group, 12), 4) << "bit count";
  EXPECT_EQ(Dword(group, 14), img.size());
  EXPECT_EQ(Word(group, 18), kIconId);

  const std::vector<uint8_t> ico = IconFileBytes(kShowIcon);
  ASSERT_EQ(ico.size(), 22u + img.size());
  EXPECT_EQ(Dword(ico, 14), img.size());
  EXPECT_EQ(Dword(ico, 18), 22u) << "image offset";
  EXPECT_EQ(std::vector<uint8_t>(ico.begin() + 22, ico.end()), img);
  EXPECT_EQ(kIconGroupId, 102);
  EXPECT_EQ(kResourceLanguage, 0x0816);
}

TEST(ShowIcon, UnsupportedDepthGivesNoBytes) {
  // The group and the file have to come back empty too, or their headers would describe an image
  // that has no bytes.
  EXPECT_TRUE(IconImageBytes({32, 32, 24, 0}).empty());
  EXPECT_TRUE(IconGroupBytes({32, 32, 24, 0}).empty());
  EXPECT_TRUE(IconFileBytes({32, 32, 24, 0}).empty());
}

}  // namespace
