// Writes the show's Windows resources as the raw blocks that resources/show.rc
// embeds: the start dialog's extended template and the icon's image and group
// directory, made by the same code that the Linux build uses, so the values
// live in resources/ once.
//   resource_writer <output folder>
// Writes start_dialog.bin, show_icon.bin and show_icon_group.bin there.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/show_icon.h"
#include "resources/start_dialog.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "resource_writer: nothing to write for %s\n", path.c_str());
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "resource_writer: cannot create %s\n", path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::fprintf(stderr, "resource_writer: cannot write %s\n", path.c_str());
  return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resource_writer <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = WriteFile(folder + "/start_dialog.bin",
                      SerializeDialogTemplate(FindDialogTemplate(IDD_START)));
  ok = WriteFile(folder + "/show_icon.bin", IconImageBytes(kShowIcon)) && ok;
  ok = WriteFile(folder + "/show_icon_group.bin", IconGroupBytes(kShowIcon)) && ok;
  return ok ? 0 : 1;
}
