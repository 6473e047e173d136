// A test program that needs a tool the machine lacks ends with the skip code
// (77, CTest's SKIP_RETURN_CODE for every test of the tree) and one line
// naming the tool, which `make test` lists at its end. The C++ twin of
// tests/lib/need.sh.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace need {

constexpr int kSkipCode = 77;

// Whether the shell finds TOOL (a name of ours, never outside input).
inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v '") + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

// Ends the program with the skip code unless every tool is on $PATH. NAME
// heads the line ("capture_cli_tests: skipped: ffmpeg is missing ...").
inline void Tools(const char* name, std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    if (!OnPath(tool)) {
      std::fprintf(stderr, "%s: skipped: %s is missing (scripts/install-deps.sh installs it)\n",
                   name, tool);
      std::fflush(nullptr);
      std::exit(kSkipCode);
    }
  }
}

// A case of a running test that cannot be had here without TOOL: false,
// after one line "NAME: skipped: CASE: TOOL is missing ..." that `make test`
// lists (the twin of skip_case in tests/lib/need.sh); the caller then skips
// the case (GTEST_SKIP) and the test goes on.
inline bool CaseHas(const char* name, const char* what, const char* tool) {
  if (OnPath(tool)) return true;
  std::printf("%s: skipped: %s: %s is missing (scripts/install-deps.sh installs it)\n", name, what,
              tool);
  std::fflush(stdout);
  return false;
}

}  // namespace need
