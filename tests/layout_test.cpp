// The layout of the sources: each folder includes only the folders below it
// (the table here is the design, folder by folder), no file or module stands
// in a circle, neither by its includes nor by its calls (read from the
// object files' symbols), and the sample rate is a number in one file only.
// Reads the source tree and the build's object files as they are; nothing is
// run.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

using Graph = std::map<std::string, std::set<std::string>>;

// Each circle in a graph of names, as "a -> b -> a".
std::vector<std::string> Circles(const Graph& edges) {
  std::vector<std::string> circles;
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
          circles.push_back(circle.str() + next);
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
  return circles;
}

void ExpectNoCircle(const Graph& edges, const char* what) {
  for (const std::string& circle : Circles(edges)) ADD_FAILURE() << what << " in a circle: " << circle;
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

// ---- Calls between modules ---------------------------------------------------------
// A module calls another when one of its object files uses a symbol that the
// other's defines (strong definitions only: inline functions and templates,
// weak in every object that uses them, belong to no one). Calls through a
// virtual function leave no symbol, which is how a lower layer tells a
// higher one of something (a listener). The hooks below are declared by a
// layer for the program to provide above it, chosen at link time, so a use
// of one is no call up.

const char* const kLinkTimeHooks[] = {"ddmem::ThePresenter()", "windowless::TheHost()"};

struct ObjectSymbols {
  std::string module;
  std::set<std::string> defined;  // mangled names
  std::set<std::string> used;
};

std::string Demangled(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

bool IsHook(const std::string& mangled) {
  const std::string name = Demangled(mangled);
  return std::any_of(std::begin(kLinkTimeHooks), std::end(kLinkTimeHooks),
                     [&](const char* hook) { return name == hook; });
}

// Module A calls module B when A uses what B defines; a module's calls of
// itself and of the hooks do not count.
Graph CallsBetween(const std::vector<ObjectSymbols>& objects) {
  std::map<std::string, std::string> definer;  // symbol -> module
  for (const ObjectSymbols& o : objects)
    for (const std::string& symbol : o.defined) definer.emplace(symbol, o.module);
  Graph calls;
  for (const ObjectSymbols& o : objects)
    for (const std::string& symbol : o.used) {
      const auto it = definer.find(symbol);
      if (it != definer.end() && it->second != o.module && !IsHook(symbol))
        calls[o.module].insert(it->second);
    }
  return calls;
}

// The module a source carries out: its own (foo.cpp with foo.h), or, for a
// source without a header of its own named as a part of a module beside it
// (foo_x86.cpp, foo_window.cpp beside foo.h), that module.
std::string CallModuleOf(const std::string& source, const fs::path& sourceRoot) {
  const std::string module = ModuleOf(source);
  if (fs::exists(sourceRoot / (module + ".h"))) return module;
  for (size_t cut = module.rfind('_'); cut != std::string::npos && cut > module.rfind('/');
       cut = module.rfind('_', cut - 1)) {
    if (fs::exists(sourceRoot / (module.substr(0, cut) + ".h"))) return module.substr(0, cut);
    if (cut == 0) break;
  }
  return module;
}

// The source of an object file that CMake built: <folder>/CMakeFiles/
// <target>.dir/<source path>.o, a source outside its folder's own spelt with
// "__" for "..".
std::string SourceOfObject(const fs::path& object, const fs::path& binaryRoot) {
  const std::string path = fs::relative(object, binaryRoot).generic_string();
  const size_t cmake = path.find("/CMakeFiles/");
  if (cmake == std::string::npos || !path.ends_with(".o")) return "";
  const size_t target = path.find(".dir/", cmake);
  if (target == std::string::npos) return "";
  std::string inside = path.substr(target + 5, path.size() - target - 5 - 2);
  for (size_t up = inside.find("__/"); up != std::string::npos; up = inside.find("__/", up + 3))
    inside.replace(up, 2, "..");
  return (fs::path(path.substr(0, cmake)) / inside).lexically_normal().generic_string();
}

// nm's portable listing of an object: "name type [value size]".
ObjectSymbols ReadObject(const fs::path& object, std::string module) {
  ObjectSymbols symbols;
  symbols.module = std::move(module);
  const std::string command = "nm -P '" + object.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
  if (!nm) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, nm.get()) != nullptr) {
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    if (type == "U") symbols.used.insert(name);
    else if (std::string("TDBR").find(type[0]) != std::string::npos) symbols.defined.insert(name);
  }
  return symbols;
}

// Every object file of the program's and tools' sources in the build.
std::vector<ObjectSymbols> ReadObjects(const fs::path& binaryRoot, const fs::path& sourceRoot) {
  std::vector<ObjectSymbols> objects;
  for (auto it = fs::recursive_directory_iterator(binaryRoot); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path() != binaryRoot &&
        fs::exists(it->path() / "CMakeCache.txt")) {
      it.disable_recursion_pending();  // another tree built inside this one (the page's)
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".o") continue;
    const std::string source = SourceOfObject(it->path(), binaryRoot);
    if (source.empty() || !fs::exists(sourceRoot / source)) continue;  // not ours, or gone
    const std::string folder = source.substr(0, source.find('/'));
    if (std::find(std::begin(kSourceFolders), std::end(kSourceFolders), folder) ==
        std::end(kSourceFolders))
      continue;
    objects.push_back(ReadObject(it->path(), CallModuleOf(source, sourceRoot)));
  }
  return objects;
}

const fs::path kBinaryRoot = SHOW_BINARY_ROOT;

TEST(Layout, NoModuleCallsAnotherInACircle) {
  const std::vector<ObjectSymbols> objects = ReadObjects(kBinaryRoot, kRoot);
  ASSERT_GT(objects.size(), 50u) << "object files read from " << kBinaryRoot;
  const Graph calls = CallsBetween(objects);
  ASSERT_TRUE(calls.count("platform/sdl_presenter/sdl_presenter") &&
              calls.at("platform/sdl_presenter/sdl_presenter").count("platform/sdl/win32_sdl"))
      << "the presenter's calls of its window were read";
  ExpectNoCircle(calls, "modules calling each other");
}

// The reading of calls itself, on made-up objects: the old circle of the
// SDL presenter and its window, and what is no circle.
TEST(Layout, CallsBetweenModulesFindACircle) {
  struct Case {
    const char* name;
    std::vector<ObjectSymbols> objects;
    std::vector<std::string> circles;
  };
  const std::string presenter = "_ZN5ddmem12ThePresenterEv";  // ddmem::ThePresenter()
  const Case cases[] = {
      {"the presenter and the window call each other",
       {{"sdl/window", {"_Z9WindowForv", "_Z7DestroyWindowv"}, {"_Z15ReleaseScreenOfv"}},
        {"sdl/presenter", {"_Z15ReleaseScreenOfv", presenter}, {"_Z9WindowForv"}}},
       {"sdl/presenter -> sdl/window -> sdl/presenter"}},
      {"three modules round",
       {{"a", {"_Z1av"}, {"_Z1bv"}}, {"b", {"_Z1bv"}, {"_Z1cv"}}, {"c", {"_Z1cv"}, {"_Z1av"}}},
       {"a -> b -> c -> a"}},
      {"the window tells a listener (no symbol): no circle",
       {{"sdl/window", {"_Z9WindowForv"}, {}}, {"sdl/presenter", {presenter}, {"_Z9WindowForv"}}},
       {}},
      {"the presenter is a hook that DirectDraw uses: no circle",
       {{"ddraw/ddraw_memory", {"_Z9FormatForv"}, {presenter}},
        {"sdl/presenter", {presenter}, {"_Z9FormatForv"}}},
       {}},
      {"a module's own symbols and what nobody defines are no calls",
       {{"a", {"_Z1av"}, {"_Z1av", "_Z6printfv"}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Circles(CallsBetween(c.objects)), c.circles);
  }
}

// Which module a source's calls count for, on the tree's own files.
TEST(Layout, ASourceWithoutAHeaderCountsForTheModuleItIsAPartOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"display/row_converter_x86.cpp", "display/row_converter"},
      {"platform/sdl/win32_sdl_window.cpp", "platform/sdl/win32_sdl"},
      {"platform/sdl_presenter/sdl_presenter.cpp", "platform/sdl_presenter/sdl_presenter"},
      {"platform/fake/call_log.cpp", "platform/fake/call_log"},
  };
  for (const auto& [source, module] : cases) EXPECT_EQ(CallModuleOf(source, kRoot), module);
}

// The source path of an object file, as CMake names it.
TEST(Layout, AnObjectFileNamesItsSource) {
  const fs::path build = "/b";
  const std::pair<const char*, const char*> cases[] = {
      {"/b/platform/sdl/CMakeFiles/win32_sdl.dir/win32_sdl_window.cpp.o",
       "platform/sdl/win32_sdl_window.cpp"},
      {"/b/platform/waveout/CMakeFiles/bass.dir/__/sdl/bass_sdl.cpp.o", "platform/sdl/bass_sdl.cpp"},
      {"/b/tools/capture/CMakeFiles/capture_core.dir/sub/x.cpp.o", "tools/capture/sub/x.cpp"},
      {"/b/tests/gtest.o", ""},
      {"/b/platform/sdl/CMakeFiles/win32_sdl.dir/window.cpp.obj", ""},
  };
  for (const auto& [object, source] : cases) EXPECT_EQ(SourceOfObject(object, build), source) << object;
}

TEST(Layout, TheSampleRateIsANumberInOneFile) {
  std::set<std::string> files;
  for (const Source& s : ReadSources(kRoot))
    if (s.code.find("44100") != std::string::npos) files.insert(s.path);
  EXPECT_EQ(files, std::set<std::string>{"analysis/audio_analysis.h"})
      << "the others take kSampleRate from analysis/audio_analysis.h (the page's scripts "
         "from the calls the program makes)";
}
