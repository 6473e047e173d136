// The recording double of the audio library (see bass_fake.h).
#include "platform/fake/bass_fake.h"

#include <cstdio>
#include <cstring>

#include "platform/api/seam.h"

namespace bassfake {
namespace {

// Stands in for the audio library in single-threaded tests: the BASS_ functions log what they were
// called with and give scripted answers. A test sets the answers first, runs the code under test,
// then reads the log back through the query functions. Log and script share one state object,
// which the C functions outside the namespace reach too. Each BASS_ function records before it
// decides its answer, so refused calls also show up in the log.
struct State {
  std::vector<Call> calls;
  DWORD version = kBassVersion;
  BOOL initResult = TRUE;
  HSTREAM streamHandle = 1;
  std::function<void(float*)> spectrum;
};

// Built on the first call and kept until the program ends, so it is ready however early a caller
// comes.
State& S() {
  static State state;
  return state;
}

// The text hides the address, which may change from run to run, so tests can compare whole
// strings; the number itself goes into args.
std::string Pointer(const void* p) { return p ? "ptr" : "NULL"; }

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

void Record(const char* name, std::vector<uint64_t> args, const std::string& argText) {
  S().calls.push_back(Call{name, std::move(args), std::string(name) + "(" + argText + ")"});
}

uint64_t Address(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

std::vector<Call>& Calls() { return S().calls; }

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : S().calls) names.push_back(c.name);
  return names;
}

std::vector<std::string> CallTexts() {
  std::vector<std::string> texts;
  for (const Call& c : S().calls) texts.push_back(c.text);
  return texts;
}

int CountCalls(const std::string& name) {
  int n = 0;
  for (const Call& c : S().calls) n += c.name == name;
  return n;
}

// `occurrence` counts from 0 and drops only on a matching name: with 1, the first match lowers it
// to 0 and the second is returned. The pointer leads into the log's vector, so a later recorded
// call or Reset() can invalidate it.
const Call* FindCall(const std::string& name, int occurrence) {
  for (const Call& c : S().calls)
    if (c.name == name && occurrence-- == 0) return &c;
  return nullptr;
}

// Clears the log along with the script, so answers set before a reset must be set again.
void Reset() { S() = State{}; }

void SetVersion(DWORD version) { S().version = version; }
void SetInitResult(BOOL result) { S().initResult = result; }
void SetStreamHandle(HSTREAM handle) { S().streamHandle = handle; }
void SetSpectrum(std::function<void(float*)> fill) { S().spectrum = std::move(fill); }

}  // namespace bassfake

using bassfake::Address;
using bassfake::Hex;
using bassfake::Pointer;
using bassfake::Record;
using bassfake::S;

// No exception leaves a call (platform/api/seam.h): one whose record cannot
// be made answers with the call's failure, as the real library does.
using seam::Answer;

extern "C" {

DWORD BASS_GetVersion() {
  return Answer<DWORD>(DWORD{0}, [&]() -> DWORD {
    Record("BASS_GetVersion", {}, "");
    return S().version;
  });
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid) {
  return Answer<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
    // Widening through int64_t keeps the sign: device -1 is recorded as 0xFFFFFFFFFFFFFFFF in args
    // and as "-1" in the text.
    Record("BASS_Init",
           {static_cast<uint64_t>(static_cast<int64_t>(device)), freq, flags, Address(win),
            Address(clsid)},
           std::to_string(device) + "," + std::to_string(freq) + "," + std::to_string(flags) + "," +
               Pointer(win) + "," + Pointer(clsid));
    return S().initResult;
  });
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  return Answer<HSTREAM>(HSTREAM{0}, [&]() -> HSTREAM {
    std::string name = Pointer(file);
    // Only with `mem` FALSE is `file` a zero-terminated name; a memory image may have no
    // terminator and must not be read as a string.
    if (!mem && file) name = "\"" + std::string(static_cast<const char*>(file)) + "\"";
    Record("BASS_StreamCreateFile",
           {static_cast<uint64_t>(mem), Address(file), offset, length, flags},
           std::to_string(mem) + "," + name + "," + std::to_string(offset) + "," +
               std::to_string(length) + "," + std::to_string(flags));
    return S().streamHandle;
  });
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  return Answer<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
    Record("BASS_ChannelPlay", {handle, static_cast<uint64_t>(restart)},
           std::to_string(handle) + "," + std::to_string(restart));
    // Handle 0 is refused even when the scripted handle is 0, which is how a test plays a failed
    // stream creation.
    return handle != 0 && handle == S().streamHandle ? TRUE : FALSE;
  });
}

BOOL BASS_SetVolume(DWORD volume) {
  return Answer<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
    Record("BASS_SetVolume", {volume}, std::to_string(volume));
    return volume <= 100 ? TRUE : FALSE;
  });
}

BOOL BASS_Stop() {
  return Answer<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
    Record("BASS_Stop", {}, "");
    return TRUE;
  });
}

BOOL BASS_Free() {
  return Answer<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
    Record("BASS_Free", {}, "");
    return TRUE;
  });
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  return Answer<DWORD>(DWORD(-1), [&]() -> DWORD {
    Record("BASS_ChannelGetData", {handle, Address(buffer), length},
           std::to_string(handle) + "," + Pointer(buffer) + "," + Hex(length));
    // `length` is compared as a request code, not taken as a byte count.
    if (handle == 0 || handle != S().streamHandle || !buffer || length != BASS_DATA_FFT2048)
      return DWORD(-1);
    // The spectrum is built locally and copied last, so a throwing fill function leaves the
    // caller's buffer untouched. The copy is 1024 * 4 = 4096 bytes, which the buffer must have
    // room for.
    float spectrum[1024] = {};
    if (S().spectrum) S().spectrum(spectrum);
    std::memcpy(buffer, spectrum, sizeof spectrum);
    return DWORD(sizeof spectrum);
  });
}

}  // extern "C"
