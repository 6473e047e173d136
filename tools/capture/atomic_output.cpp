// Output written under a temporary name and renamed into place when complete (see atomic_output.h).

#include "tools/capture/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/capture/capture_options.h"
#include "tools/pngwriter/png_writer.h"

namespace {

// The folder part of a path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A name no other run picks: "PID-RANDOM".
std::string UniqueTag() {
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(::getpid()) << 40);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag = std::to_string(::getpid()) + "-";
  for (int i = 0; i < 8; ++i, x /= 36) tag += kDigits[x % 36];
  return tag;
}

// Creates `prefix` + tag + `suffix` exclusively, as a file (fd returned) or a
// folder (0 returned); -1 with errno on failure.
int CreateExclusive(const PartialName& name, bool folder, std::string* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = name.prefix + UniqueTag() + name.suffix;
    const int fd = folder ? ::mkdir(path.c_str(), 0777)
                          : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *made = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The process that made a temporary name, from its "PID-" part; 0 if none.
pid_t MakerOf(const std::string& name, const PartialName& pattern) {
  const size_t slash = pattern.prefix.find_last_of('/');
  const std::string base = slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
  if (name.compare(0, base.size(), base) != 0) return 0;
  if (name.size() < base.size() + pattern.suffix.size() ||
      name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
    return 0;
  long long pid = 0;
  size_t at = base.size();
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < (1ll << 31); ++at)
    pid = pid * 10 + (name[at] - '0');
  if (at == base.size() || at >= name.size() || name[at] != '-' || pid <= 0 || pid >= (1ll << 31))
    return 0;
  return pid_t(pid);
}

// Calls `remove` on each temporary name of `pattern` whose maker no longer
// runs (what a killed capture left behind). Live runs' names are left alone.
template <typename Remove>
void RemoveStalePartials(const PartialName& pattern, Remove remove) {
  const std::string folder = FolderOf(pattern.prefix);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    const pid_t maker = MakerOf(e->d_name, pattern);
    if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH) stale.push_back(folder + e->d_name);
  }
  closedir(dir);
  for (const std::string& path : stale) remove(path);
}

void RemoveRegularFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// Reads `folder`: true, its entries in *entries, when each is one `owned`
// says is a run's; false when it holds anything else (errno 0) or cannot be
// read (errno says why).
bool ReadOwnedFolder(const std::string& folder, PartialOutput::Owned owned,
                     std::vector<std::string>* entries) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool foreign = false;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (owned(e->d_name)) {
      entries->push_back(e->d_name);
    } else {
      foreign = true;
    }
  }
  closedir(dir);
  errno = 0;
  return !foreign;
}

// Removes a folder that holds only entries `owned` says are the run's.
// False, leaving it alone, when it holds anything else.
bool RemoveOwnedFolder(const std::string& folder, PartialOutput::Owned owned) {
  std::vector<std::string> entries;
  if (!ReadOwnedFolder(folder, owned, &entries)) return errno == ENOENT;
  for (const std::string& f : entries) ::unlink((folder + "/" + f).c_str());
  return ::rmdir(folder.c_str()) == 0;
}

// Whether `target` may be replaced by rename: a regular file or nothing.
bool Replaceable(const std::string& target, std::string* why) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = ErrnoText();
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  *why = "it is no longer a regular file";
  return false;
}

}  // namespace

PartialName PartialNameFor(const std::string& path) {
  const std::string dir = FolderOf(path);
  const std::string base = path.substr(dir.size());
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {dir + "." + base + ".partial-", ""};
  return {dir + "." + base.substr(0, dot) + ".partial-", base.substr(dot)};
}

bool ResolveOutputFile(const std::string& path, std::string* target, OutputError* error) {
  const std::string cannot = "cannot write '" + path + "': ";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(error, kExitOutput, cannot + "it is a folder");
    if (!S_ISREG(st.st_mode))
      return Fail(error, kExitOutput,
                  cannot + "it is not a regular file (a device, a pipe or a socket); give a file");
    *target = path;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return Fail(error, kExitOutput, cannot + ErrnoText());
      *target = real;
      std::free(real);
    }
    return true;
  }
  if (errno != ENOENT) return Fail(error, kExitOutput, cannot + ErrnoText());
  // Nothing there: a free name, or a link to a file still to be made.
  std::string at = path;
  for (int links = 0; links < 40; ++links) {
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) return Fail(error, kExitOutput, cannot + ErrnoText());
    const std::string link(buffer.data(), size_t(n));
    at = !link.empty() && link[0] == '/' ? link : FolderOf(at) + link;
  }
  return Fail(error, kExitOutput, cannot + std::strerror(ELOOP));
}

bool CheckOutputFile(const std::string& path, OutputError* error) {
  std::string target, probe;
  if (!ResolveOutputFile(path, &target, error)) return false;
  const int fd = CreateExclusive(PartialNameFor(target), false, &probe);
  if (fd < 0) return Fail(error, kExitOutput, "cannot write '" + path + "': " + ErrnoText());
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// ---- PartialOutput ----------------------------------------------------------------

bool PartialOutput::MakeFile(const PartialName& name) {
  Discard();
  RemoveStalePartials(name, RemoveRegularFile);
  const int fd = CreateExclusive(name, false, &path_);
  if (fd < 0) return false;
  ::close(fd);
  owned_ = nullptr;
  made_ = true;
  return true;
}

bool PartialOutput::MakeFolder(const PartialName& name, Owned owned) {
  Discard();
  RemoveStalePartials(name, [owned](const std::string& path) { RemoveOwnedFolder(path, owned); });
  if (CreateExclusive(name, true, &path_) < 0) return false;
  name_ = name;
  owned_ = owned;
  made_ = true;
  return true;
}

bool PartialOutput::MoveTo(const std::string& target, std::string* why) {
  why->clear();
  if (owned_) return MoveFolderTo(target, why);
  if (!Replaceable(target, why)) return false;
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    *why = ErrnoText();
    return false;
  }
  made_ = false;
  return true;
}

// A folder renamed onto one that holds files fails: that is the frames of a
// run that finished first (the output was new or empty when this run began).
// It is renamed aside, under a temporary name of this run's own, only when
// it is a folder itself (never what a link names), and removed once ours is
// in its place (put back if ours cannot follow); one that holds anything but
// frames is put back and left as it is. Tried again while other runs keep
// putting theirs in between.
bool PartialOutput::MoveFolderTo(const std::string& target, std::string* why) {
  std::vector<std::string> asides;
  bool moved = false;
  for (int attempt = 0; attempt < 100 && why->empty(); ++attempt) {
    if (::rename(path_.c_str(), target.c_str()) == 0) {
      moved = true;
      break;
    }
    const int failure = errno;
    struct stat st {};
    const bool there = ::lstat(target.c_str(), &st) == 0;
    if (there && !S_ISDIR(st.st_mode)) {
      *why = "it is no longer a folder (a link or a file took its place)";
      break;
    }
    if (failure != ENOTEMPTY && failure != EEXIST) {
      *why = std::strerror(failure);
      break;
    }
    if (!there) continue;  // gone meanwhile
    std::string aside;
    if (CreateExclusive(name_, true, &aside) < 0 || ::rename(target.c_str(), aside.c_str()) != 0) {
      *why = "the folder there cannot be set aside: " + ErrnoText();
      if (!aside.empty()) ::rmdir(aside.c_str());
      break;
    }
    std::vector<std::string> entries;
    if (!ReadOwnedFolder(aside, owned_, &entries)) {
      *why = errno != 0 ? "the folder there cannot be read: " + ErrnoText()
                        : "it holds files that are not frames";
      if (::rename(aside.c_str(), target.c_str()) != 0)
        *why += "; they are kept in '" + aside + "'";
      break;
    }
    asides.push_back(aside);
  }
  if (!moved && why->empty()) *why = std::strerror(ENOTEMPTY);
  if (moved) {
    for (const std::string& aside : asides) RemoveOwnedFolder(aside, owned_);
    made_ = false;
    return true;
  }
  // Ours did not get in: the frames set aside are another run's finished
  // output, so they go back (the last one set aside) or stay, said where.
  for (auto aside = asides.rbegin(); aside != asides.rend(); ++aside) {
    if (::rename(aside->c_str(), target.c_str()) != 0)
      *why += "; the frames that were there are kept in '" + *aside + "'";
  }
  return false;
}

void PartialOutput::Discard() {
  if (!made_) return;
  if (owned_) {
    RemoveOwnedFolder(path_, owned_);
  } else {
    ::unlink(path_.c_str());
  }
  made_ = false;
}

// ---- Whole files ------------------------------------------------------------------

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& partial, std::string* why)>& write,
                         OutputError* error) {
  const std::string cannot = "cannot write '" + path + "': ";
  std::string target;
  if (!ResolveOutputFile(path, &target, error)) return false;
  PartialOutput partial;
  if (!partial.MakeFile(PartialNameFor(target)))
    return Fail(error, kExitOutput, cannot + ErrnoText());
  std::string why;
  if (!write(partial.path(), &why)) {
    partial.Discard();
    return Fail(error, kExitOutput, cannot + ReplaceAll(why, partial.path() + ": ", ""));
  }
  if (!partial.MoveTo(target, &why)) {
    partial.Discard();
    return Fail(error, kExitOutput, cannot + why);
  }
  return true;
}

bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error) {
  return WriteFileAtomically(
      path,
      [&](const std::string& partial, std::string* why) {
        return WritePngRgb(partial, pixels, width, height, why);
      },
      error);
}
