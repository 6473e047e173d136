// The contact sheet of the thirteen scenes (see contact_sheet.h).

#include "tools/capture/contact_sheet.h"

#include <cstdio>
#include <cstring>

#include "linefield/line_field.h"

namespace {

// Keeps one shrunken frame for each scene and lays them out as a labelled grid in memory. Offer
// sees frames as they are drawn, waits until the reading reaches SceneMiddleMs for that scene, and
// stores the Thumbnail in the scene's slot. Compose then reads the slots, pasting each picture or
// a plain grey box and writing its labels with DrawText. The slots are the only state the two
// share, so Compose works at any time and shows whatever has been kept so far.
struct Glyph {
  char c;
  // DrawText reads rows 0..6 and columns 0..4 without checking lengths, so each string must hold
  // at least five characters.
  const char* rows[7];  // 5 columns each, '#' set
};

// Our own 5x7 font, only the characters the labels use.
constexpr Glyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
};

// A null result, as for a space, means there is nothing to draw; matching is exact, so 's' and 'S'
// are separate entries.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Colours are 0xRRGGBB words with a zero top byte, the layout Thumbnail produces.
constexpr uint32_t kBackground = 0x181818;
constexpr uint32_t kText = 0xE8E8E8;
constexpr uint32_t kDim = 0x9A9A9A;
constexpr uint32_t kEmpty = 0x303030;

}  // namespace

int32_t SceneMiddleMs(int scene) {
  if (scene < 1 || scene > kSheetScenes) return -1;
  const SceneSpan& span = SceneSpans()[scene - 1];
  // An open end is marked by INT32_MAX; without this case the middle would land near half of that
  // value, weeks into the run.
  if (span.lastMs == INT32_MAX) return span.firstMs - 1 + 4000;
  // Both ends are inclusive: a span of 1001..2000 gives 1001 + 999 / 2 = 1500.
  return span.firstMs + (span.lastMs - span.firstMs) / 2;
}

void Thumbnail(const uint32_t* frame, uint32_t* thumb) {
  for (int ty = 0; ty < kThumbHeight; ++ty) {
    for (int tx = 0; tx < kThumbWidth; ++tx) {
      uint32_t r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 4; ++dy) {
        const uint32_t* row = frame + size_t(ty * 4 + dy) * kFrameWidth + tx * 4;
        for (int dx = 0; dx < 4; ++dx) {
          r += (row[dx] >> 16) & 0xFF;
          g += (row[dx] >> 8) & 0xFF;
          b += row[dx] & 0xFF;
        }
      }
      thumb[size_t(ty) * kThumbWidth + tx] =
          (((r + 8) / 16) << 16) | (((g + 8) / 16) << 8) | ((b + 8) / 16);
    }
  }
}

int TextWidth(const std::string& text, int scale) {
  // The blank column after the last glyph is not counted: "RESPAWN" at scale 1 is 7 * 6 - 1 = 41
  // pixels.
  return int(text.size()) * 6 * scale - (text.empty() ? 0 : scale);
}

void DrawText(uint32_t* image, int width, int height, int x, int y, const std::string& text,
              int scale, uint32_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = FindGlyph(text[i]);
    if (!g) continue;
    // The position comes from the character's index, so a skipped character still takes up its
    // cell.
    const int left = x + int(i) * 6 * scale;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (g->rows[row][col] != '#') continue;
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) {
            const int px = left + col * scale + sx, py = y + row * scale + sy;
            // Clipping is per pixel, so text partly outside the image keeps its visible part.
            if (px >= 0 && px < width && py >= 0 && py < height)
              image[size_t(py) * width + px] = colour;
          }
        }
      }
    }
  }
}

void ContactSheet::Offer(int32_t elapsed, Scene drawn, const uint32_t* frame) {
  const int k = drawn.picture;
  // The range check must precede the slot lookup, as k - 1 is the index.
  if (k < 1 || k > kSheetScenes) return;
  Slot& slot = slots_[k - 1];
  // The first frame that qualifies wins; later ones leave the slot alone.
  if (slot.taken || elapsed < SceneMiddleMs(k)) return;
  slot.taken = true;
  slot.elapsed = elapsed;
  slot.mode = drawn.mode;
  slot.thumb.resize(size_t(kThumbWidth) * kThumbHeight);
  // The slot holds its own reduced copy, so the caller may reuse the frame buffer.
  Thumbnail(frame, slot.thumb.data());
}

// Derived from missing(), so the two cannot disagree.
bool ContactSheet::complete() const { return missing().empty(); }

std::vector<int> ContactSheet::missing() const {
  std::vector<int> out;
  for (int k = 1; k <= kSheetScenes; ++k)
    if (!slots_[k - 1].taken) out.push_back(k);
  return out;
}

std::vector<uint32_t> ContactSheet::Compose() const {
  std::vector<uint32_t> sheet(size_t(kSheetWidth) * kSheetHeight, kBackground);
  for (int k = 1; k <= kSheetScenes; ++k) {
    const Slot& slot = slots_[k - 1];
    // Scenes fill the grid row by row: scene 13 lands in column 2, row 2, with its corner at (344,
    // 308).
    const int column = (k - 1) % kSheetColumns, row = (k - 1) / kSheetColumns;
    const int x0 = kSheetMargin + column * (kThumbWidth + kSheetMargin);
    const int y0 = kSheetMargin + row * (kThumbHeight + kSheetLabelHeight + kSheetMargin);
    for (int y = 0; y < kThumbHeight; ++y) {
      uint32_t* out = sheet.data() + size_t(y0 + y) * kSheetWidth + x0;
      if (slot.taken) {
        std::memcpy(out, slot.thumb.data() + size_t(y) * kThumbWidth, kThumbWidth * 4);
      } else {
        for (int x = 0; x < kThumbWidth; ++x) out[x] = kEmpty;
      }
    }
    char label[32];
    if (slot.taken) {
      // Rounds to the nearest tenth in whole numbers: 1250 ms gives 13, shown as 1.3s.
      const int32_t tenths = (slot.elapsed + 50) / 100;
      std::snprintf(label, sizeof label, "#%d %d.%ds", k, tenths / 10, tenths % 10);
    } else {
      std::snprintf(label, sizeof label, "#%d -", k);
    }
    const int labelY = y0 + kThumbHeight + 4;
    DrawText(sheet.data(), kSheetWidth, kSheetHeight, x0, labelY, label, 2, kText);
    if (slot.taken) {
      const std::string mode = slot.mode == JitterWalk ? "JITTER" : "RESPAWN";
      // Right-aligned to the thumbnail's edge; the 7 pixel drop puts its bottom level with the 14
      // pixel high main label.
      DrawText(sheet.data(), kSheetWidth, kSheetHeight, x0 + kThumbWidth - TextWidth(mode, 1),
               labelY + 7, mode, 1, kDim);
    }
  }
  return sheet;
}
