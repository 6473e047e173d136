// The exit codes the programs return are the ones README.md tells a user:
// each of its two "exit code" tables (the show's, then capture's) lists
// exactly the codes of the enumeration, no more, no fewer.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/exit_codes.h"

namespace {

// The codes in the first column of each table headed "| exit code | when |".
std::vector<std::set<int>> ReadmeTables(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::set<int>> tables;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "| exit code | when |") {
      tables.emplace_back();
      inTable = true;
    } else if (inTable && line.rfind("|---", 0) == 0) {
    } else if (inTable && line.rfind("| ", 0) == 0) {
      tables.back().insert(std::stoi(line.substr(2)));
    } else {
      inTable = false;
    }
  }
  return tables;
}

}  // namespace

TEST(ExitCodes, AreTheOnesTheReadmeTells) {
  const std::vector<std::set<int>> tables = ReadmeTables(SHOW_README);
  ASSERT_EQ(tables.size(), 2u) << SHOW_README << ": the show's table and capture's";
  const std::set<int> show = {kExitOk, kExitCancelled, kExitDisplayFailed, kExitDisplayLost};
  const std::set<int> capture = {kExitOk,     kExitInternal, kExitBadArguments, kExitMusic,
                                 kExitOutput, kExitFfmpeg,   kExitInterrupted};
  auto text = [](const std::set<int>& codes) {
    std::ostringstream out;
    for (int c : codes) out << c << ' ';
    return out.str();
  };
  EXPECT_EQ(tables[0], show) << "the show's: README " << text(tables[0]) << "vs " << text(show);
  EXPECT_EQ(tables[1], capture) << "capture's: README " << text(tables[1]) << "vs "
                                << text(capture);
}
