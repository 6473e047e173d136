// The layout of the sources: each folder includes only the folders below it
// (the table here is the design, folder by folder), no file or module stands
// in a circle, and the sample rate is a number in one file only. Reads the
// source tree as it is; nothing is built or run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What each folder may include besides itself. The core (canvas to models)
// calls nothing of the platform; display/ and driver/ see only its declared
// calls (platform/api); each back end stands on api/ and the shared pieces
// (the window-less layer among them), never on another back end; a
// presenter stands on its back end's window, never the other way round; the
// tools take the core, the analysis and the api, and nothing of a back end.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"canvas", {}},
      {"isa", {}},
      {"resources", {}},
      {"analysis", {}},
      {"platform/api", {}},
      {"linefield", {"canvas", "isa"}},
      {"pictures", {"canvas"}},
      {"timeline", {"canvas", "isa", "linefield", "pictures"}},
      {"models", {"canvas", "isa", "linefield", "pictures"}},
      {"display", {"canvas", "isa", "linefield", "platform/api"}},
      {"platform/ddraw", {"canvas", "isa", "platform/api"}},
      {"platform/dialog", {"platform/api", "resources"}},
      {"platform/windowless", {"platform/api", "platform/dialog", "resources"}},
      {"platform/sdl",
       {"canvas", "isa", "analysis", "resources", "platform/api", "platform/ddraw",
        "platform/dialog", "platform/windowless"}},
      {"platform/sdl_presenter",
       {"canvas", "isa", "platform/api", "platform/ddraw", "platform/sdl"}},
      {"platform/web",
       {"canvas", "isa", "analysis", "resources", "platform/api", "platform/ddraw",
        "platform/dialog", "platform/windowless"}},
      {"platform/web_presenter",
       {"canvas", "isa", "platform/api", "platform/ddraw", "platform/dialog",
        "platform/windowless", "platform/web"}},
      {"platform/fake",
       {"canvas", "isa", "resources", "platform/api", "platform/ddraw", "platform/dialog",
        "platform/windowless"}},
      {"platform/waveout", {"platform/api"}},
      {"driver",
       {"canvas", "isa", "linefield", "pictures", "timeline", "analysis", "display", "resources",
        "platform/api"}},
      {"tools",
       {"canvas", "isa", "linefield", "pictures", "timeline", "analysis", "display", "resources",
        "platform/api"}},
  };
  return allowed;
}

// The folders that hold the program and its tools (tests, benchmarks,
// fuzzers and the other trees' own tests stand above everything).
const char* const kSourceFolders[] = {"canvas", "isa",    "resources", "analysis", "linefield",
                                      "pictures", "timeline", "models", "display", "platform",
                                      "driver",  "tools"};

// A path's folder in the table: platform/<back end>, else its first part.
std::string FolderOf(const std::string& path) {
  const size_t first = path.find('/');
  if (first == std::string::npos) return "";
  if (path.compare(0, first, "platform") == 0) {
    const size_t second = path.find('/', first + 1);
    return second == std::string::npos ? "platform" : path.substr(0, second);
  }
  return path.substr(0, first);
}

struct Source {
  std::string path;                   // relative to the tree's root
  std::vector<std::string> includes;  // the quoted includes, as written
  std::string code;                   // the text without // comments
};

std::vector<Source> ReadSources(const fs::path& root) {
  std::vector<Source> sources;
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (const char* folder : kSourceFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      // The page's side of the web back end (its .js) is read too: it has no
      // includes, but it must not write the sample rate out either.
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".js")) continue;
      Source s;
      s.path = fs::relative(e.path(), root).generic_string();
      std::ifstream in(e.path());
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, include)) s.includes.push_back(m[1]);
        s.code += line.substr(0, line.find("//")) + "\n";
      }
      sources.push_back(std::move(s));
    }
  }
  return sources;
}

// The module of a file: foo.cpp and foo.h are one.
std::string ModuleOf(const std::string& path) { return path.substr(0, path.rfind('.')); }

const fs::path kRoot = SHOW_SOURCE_ROOT;

}  // namespace

TEST(Layout, EachFolderIncludesOnlyTheFoldersBelowIt) {
  const std::vector<Source> sources = ReadSources(kRoot);
  ASSERT_GT(sources.size(), 50u) << "read from " << kRoot;
  for (const Source& s : sources) {
    const std::string from = FolderOf(s.path);
    const auto rule = Allowed().find(from);
    if (rule == Allowed().end()) {
      ADD_FAILURE() << s.path << ": its folder " << from << " has no place in the table";
      continue;
    }
    for (const std::string& inc : s.includes) {
      if (inc.find('/') == std::string::npos) continue;  // a header beside it, or a system one
      const std::string to = FolderOf(inc);
      if (to == from || !fs::exists(kRoot / inc)) continue;  // its own, or not ours
      EXPECT_TRUE(rule->second.count(to) == 1)
          << s.path << " includes " << inc << ": " << from << " stands below " << to;
    }
  }
}

// Reports each circle in a graph of names, as "a -> b -> a".
void ExpectNoCircle(const std::map<std::string, std::set<std::string>>& edges, const char* what) {
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    const auto out = edges.find(node);
    if (out != edges.end()) {
      for (const std::string& next : out->second) {
        if (state[next] == 1) {
          std::ostringstream circle;
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
            circle << *it << " -> ";
          ADD_FAILURE() << what << " in a circle: " << circle.str() << next;
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, targets] : edges)
    if (state[node] == 0) visit(node);
}

TEST(Layout, NoCircleBetweenFilesOrModules) {
  const std::vector<Source> sources = ReadSources(kRoot);
  // Files: an edge for each of our files a file includes.
  std::map<std::string, std::set<std::string>> files;
  std::set<std::string> implemented;  // modules with a .cpp of their own
  for (const Source& s : sources) {
    if (s.path.ends_with(".cpp")) implemented.insert(ModuleOf(s.path));
    for (const std::string& inc : s.includes) {
      const fs::path beside = fs::path(s.path).parent_path() / inc;
      if (fs::exists(kRoot / inc)) files[s.path].insert(inc);
      else if (fs::exists(kRoot / beside)) files[s.path].insert(beside.generic_string());
    }
  }
  ExpectNoCircle(files, "files");
  // Modules (foo.h with foo.cpp): foo uses bar when one of foo's files
  // includes bar.h, so foo.cpp and bar.cpp must not use each other. Headers
  // without a .cpp of their own (a module's internal parts) are no modules.
  std::map<std::string, std::set<std::string>> modules;
  for (const auto& [file, targets] : files)
    for (const std::string& target : targets)
      if (implemented.count(ModuleOf(target)) && ModuleOf(target) != ModuleOf(file) &&
          implemented.count(ModuleOf(file)))
        modules[ModuleOf(file)].insert(ModuleOf(target));
  ExpectNoCircle(modules, "modules");
}

TEST(Layout, TheSampleRateIsANumberInOneFile) {
  std::set<std::string> files;
  for (const Source& s : ReadSources(kRoot))
    if (s.code.find("44100") != std::string::npos) files.insert(s.path);
  EXPECT_EQ(files, std::set<std::string>{"analysis/audio_analysis.h"})
      << "the others take kSampleRate from analysis/audio_analysis.h (the page's scripts "
         "from the calls the program makes)";
}
