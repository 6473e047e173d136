// Writes the show's icon as an .ico file, the page's favicon, from the same
// description that the Windows build embeds.
//   icon_writer <output.ico>
// The file appears only when complete.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/show_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_writer <output.ico>\n");
    return 2;
  }
  const std::vector<uint8_t> bytes = IconFileBytes(kShowIcon);
  const std::string path = argv[1];
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "icon_writer: cannot create %s\n", partial.c_str());
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "icon_writer: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
