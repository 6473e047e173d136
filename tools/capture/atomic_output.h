// Output that appears only when it is complete. Each output is written
// under a temporary name of this run's own beside it, ".NAME.partial-PID-RANDOM.EXT"
// for a file and "DIR.partial-PID-RANDOM" for a folder, made exclusively
// (two captures to one output never share one), and renamed into place only
// when everything was written: a failed or interrupted capture leaves nothing
// that looks complete, and of two captures to one output the one that
// finishes last wins. What a killed run left under such a name (its PID no
// longer runs) is removed by the next run to that output; the names of runs
// still going are left alone.
//
// A symbolic link as a file output is followed, and the file it names is
// written; a folder, a device, a pipe or a socket is refused (exit code 4)
// and never replaced, also when it takes the output's place while the
// output is being written. A folder output replaces a folder of frames that
// another run put in its place meanwhile (set aside, ours in, it removed),
// never a link or a folder that holds anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/capture/output_error.h"

// "dir/name.ext" -> "dir/.name.partial-" and ".ext": the temporary file is
// the two around "PID-RANDOM".
struct PartialName {
  std::string prefix, suffix;
};
PartialName PartialNameFor(const std::string& path);

// Where a file output really goes: `path` itself, or for a symbolic link the
// file it names (which may not exist yet). False, with exit code 4 and the
// reason, for a folder, anything that is not a regular file, or a path that
// cannot be looked at.
bool ResolveOutputFile(const std::string& path, std::string* target, OutputError* error);
// Whether the file output `path` can be made: resolved as above, and a
// temporary file can be created beside it (it is removed again).
bool CheckOutputFile(const std::string& path, OutputError* error);

// One temporary file or folder of this run's own, removed again unless it
// was moved into place.
class PartialOutput {
 public:
  // Whether an entry of a temporary folder is one the run writes: only a
  // folder that holds nothing else is ever removed.
  using Owned = bool (*)(const char* name);

  PartialOutput() = default;
  ~PartialOutput() { Discard(); }
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  // Removes what killed runs left under `name` (regular files only), then
  // makes an empty file under it. False, with errno set, when it cannot.
  bool MakeFile(const PartialName& name);
  // The same for a folder whose entries `owned` tells.
  bool MakeFolder(const PartialName& name, Owned owned);
  const std::string& path() const { return path_; }

  // Renames it to `target`; a file only replaces a regular file or nothing,
  // a folder nothing, an empty folder, or a folder of nothing but entries
  // `owned` tells (what another run to the same output put there first),
  // which is then removed. False with the reason in *why; it then stays
  // until Discard.
  bool MoveTo(const std::string& target, std::string* why);
  // Removes it, unless it was moved into place (or never made).
  void Discard();

 private:
  bool MoveFolderTo(const std::string& target, std::string* why);

  std::string path_;
  PartialName name_;       // a folder's: also the name the one it replaces is set aside under
  Owned owned_ = nullptr;  // null for a file
  bool made_ = false;
};

// Has `write` make the file under a temporary name beside `path` (resolved
// as ResolveOutputFile says; the name is made empty first) and renames it to
// `path` when `write` returned true. On failure the temporary file is
// removed, `path` is left as it was, and the reason, which `write` gives in
// *why, is in *error (exit code 4).
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& partial, std::string* why)>& write,
                         OutputError* error);
// Writes a PNG under a temporary name and renames it to `path` (resolved as
// ResolveOutputFile says).
bool WritePngAtomically(const std::string& path, const uint32_t* pixels, int width, int height,
                        OutputError* error);
