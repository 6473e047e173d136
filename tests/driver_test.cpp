// The show driver against the recording doubles of Win32/DirectDraw and the
// audio library: the start dialog's procedure, the frame loop's clock, scene
// choice and Escape poll, and WinMain's order of start-up and shutdown with
// its exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "driver/show_driver.h"
#include "platform/fake/bass_fake.h"
#include "platform/fake/win32_fake.h"
#include "resources/start_dialog.h"
#include "tests/display_calls.h"

namespace {

// The separator goes in only once s holds text, so {"Lock", "Blt"} gives "Lock Blt" and an empty
// list gives "". Whole call sequences can then be compared as one string, and a mismatch prints
// both orders in full.
std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// An arbitrary value that is never dereferenced here. It only has to be recognisable when a test
// finds it again among the recorded arguments of DialogBoxParamA.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

// Runs the entry routine as the system would.
int RunWinMain() { return WinMain(kInstance, nullptr, const_cast<LPSTR>(""), 1); }

// The driver keeps its state in globals (displayState, showSettings) and the doubles keep scripts
// and logs of their own, so each test has to start from a known state. A test that loops over a
// table calls Fresh between cases for the same reason.
class DriverTest : public ::testing::Test {
 protected:
  // The first setting is full screen and the second is music, both on. The expected values in the
  // dialog tables count from this {1, 1}.
  void SetUp() override {
    win32fake::Reset();
    bassfake::Reset();
    displayState = DisplayState{};
    showSettings = ShowSettings{1, 1};
  }
  // The display is closed before the doubles are reset, because closing makes Win32 calls of its
  // own. In the other order those calls would stay in the log and be counted against the next
  // case.
  void TearDown() override {
    CloseDisplay();
    win32fake::Reset();
    bassfake::Reset();
  }
  // Call this before scripting a case, not after: it resets both doubles and puts the settings
  // back to {1, 1}.
  void Fresh() {
    TearDown();
    SetUp();
  }
};

// ---- The start dialog's procedure --------------------------------------------------

win32fake::DialogScript DialogWith(std::vector<win32fake::DialogEvent> events) {
  // With runProcedure set, the double feeds the events to the real dialog procedure, and an
  // EndDialog made there decides the result. 99 is a value the procedure does not return, so
  // seeing it proves that the dialog was left open.
  win32fake::DialogScript script;
  script.runProcedure = true;
  script.result = 99;  // what comes back when no EndDialog was made
  script.events = std::move(events);
  return script;
}

// Opens the dialog directly, without WinMain, so the procedure can be tested with no audio or
// display calls in the log.
INT_PTR RunDialog() {
  return DialogBoxParamA(kInstance, MAKEINTRESOURCEA(IDD_START), nullptr, StartDialogProc, 0);
}

// An empty event list means that only WM_INITDIALOG reaches the procedure. All four combinations
// are tried, so a box wired to the wrong setting shows up in {0, 1} and {1, 0}.
TEST_F(DriverTest, InitDialogChecksBothBoxesFromTheSettings) {
  const ShowSettings cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  for (const ShowSettings& c : cases) {
    SCOPED_TRACE(testing::Message() << "fullscreen " << int(c.fullscreen) << " music "
                                    << int(c.music));
    Fresh();
    showSettings = c;
    win32fake::ScriptDialog(DialogWith({}));
    RunDialog();
    EXPECT_EQ(win32fake::DialogCheckState(IDC_FULLSCREEN), c.fullscreen ? BST_CHECKED : 0);
    EXPECT_EQ(win32fake::DialogCheckState(IDC_MUSIC), c.music ? BST_CHECKED : 0);
    // In a "dialogproc" record args[1] is the message and args[4] is what the procedure returned.
    const win32fake::Call* init = win32fake::FindCall("dialogproc");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->args[1], WM_INITDIALOG);
    EXPECT_EQ(init->args[4], TRUE) << "TRUE lets the dialog manager set the focus";
    // The second argument of FindCall picks the call by index, so these two lines also fix the
    // order: full screen first, then music.
    EXPECT_EQ(win32fake::FindCall("CheckDlgButton", 0)->args[1], IDC_FULLSCREEN);
    EXPECT_EQ(win32fake::FindCall("CheckDlgButton", 1)->args[1], IDC_MUSIC);
    EXPECT_EQ(showSettings.fullscreen, c.fullscreen) << "opening the dialog changes nothing";
    EXPECT_EQ(showSettings.music, c.music);
  }
}

// A scripted conversation with the dialog, the value DialogBoxParamA should return, and the
// settings it should leave behind when it began with {1, 1}.
struct DialogCase {
  std::vector<win32fake::DialogEvent> events;
  INT_PTR result;
  ShowSettings after;
  const char* name;
};

// Each script runs through StartDialogProc, then both the dialog's result and the settings are
// compared. The settings are checked even on cancel, since a click is stored at once and not held
// back until IDOK.
TEST_F(DriverTest, DialogCommandsEndItOrRereadTheBoxes) {
  using win32fake::DialogEvent;
  // WM_COMMAND carries the id in the low word of wParam and the notification in the high word.
  // MAKEWPARAM(IDOK, 1) is 0x10001, so a procedure that compared the whole wParam with IDOK would
  // miss the accelerator case.
  const DialogCase cases[] = {
      {{DialogEvent::Command(IDOK)}, 1, {1, 1}, "the button starts"},
      {{DialogEvent::Command(IDCANCEL)}, 0, {1, 1}, "Escape cancels"},
      {{DialogEvent::Message(WM_COMMAND, MAKEWPARAM(IDOK, 1), 0)}, 1, {1, 1},
       "an accelerator's IDOK starts too"},
      {{DialogEvent::Click(IDC_MUSIC), DialogEvent::Command(IDOK)}, 1, {1, 0}, "music off"},
      {{DialogEvent::Click(IDC_FULLSCREEN), DialogEvent::Command(IDOK)}, 1, {0, 1}, "windowed"},
      {{DialogEvent::Click(IDC_MUSIC), DialogEvent::Click(IDC_MUSIC), DialogEvent::Command(IDOK)},
       1, {1, 1}, "music off and on again"},
      {{DialogEvent::Click(IDC_FULLSCREEN), DialogEvent::Command(IDCANCEL)}, 0, {0, 1},
       "cancelling does not undo a change"},
      {{DialogEvent::Command(3), DialogEvent::Command(999), DialogEvent::Command(1002),
        DialogEvent::Message(WM_COMMAND, 0, 0), DialogEvent::Message(WM_CLOSE, 0, 0),
        DialogEvent::Message(WM_PAINT, 0, 0)},
       99, {1, 1}, "other ids and messages do nothing"},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    win32fake::ScriptDialog(DialogWith(c.events));
    EXPECT_EQ(RunDialog(), c.result);
    EXPECT_EQ(showSettings.fullscreen, c.after.fullscreen);
    EXPECT_EQ(showSettings.music, c.after.music);
    // Walks the whole log, not just the first record, because a case can send several messages.
    // WM_INITDIALOG is left out, as it is the one message expected to return TRUE.
    for (const win32fake::Call& call : win32fake::Calls()) {
      if (call.name == "dialogproc" && call.args[1] != WM_INITDIALOG) {
        EXPECT_EQ(call.args[4], FALSE) << "message " << call.args[1] << " returns FALSE";
      }
    }
  }
}

// The cases run inside an open dialog: its procedure, once the start
// dialog's has seen WM_INITDIALOG, sets each box and hands the start dialog's
// procedure a WM_COMMAND from it.
void (*insideDialog)(HWND dialog) = nullptr;

// The real procedure runs first, so its own two CheckDlgButton calls are over before the cases
// change the boxes. EndDialog then gives the result 1 that the test expects; without it the
// script's 99 would come back.
INT_PTR CALLBACK StartDialogThenCases(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR result = StartDialogProc(dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    insideDialog(dialog);
    EndDialog(dialog, 1);
  }
  return result;
}

// The cases sit inside the lambda because insideDialog is a plain function pointer, which a lambda
// with captures cannot convert to.
TEST_F(DriverTest, ABoxIsRereadWhateverItsNotificationAndOnlyCheckedCountsAsOn) {
  win32fake::ScriptDialog(DialogWith({}));
  insideDialog = [](HWND dialog) {
    // BST_INDETERMINATE is 2, so a procedure that stored the raw state, or took any non-zero state
    // as on, would fail the two cases that expect 0. The odd notification codes show that the high
    // word of wParam plays no part.
    struct BoxCase {
      int id;
      UINT state;
      WORD notification;
      uint8_t expected;
    } cases[] = {
        {IDC_MUSIC, BST_CHECKED, BN_CLICKED, 1},
        {IDC_MUSIC, BST_UNCHECKED, BN_CLICKED, 0},
        {IDC_MUSIC, BST_CHECKED, 5, 1},
        {IDC_MUSIC, BST_UNCHECKED, 0xFFFF, 0},
        {IDC_MUSIC, BST_INDETERMINATE, BN_CLICKED, 0},
        {IDC_FULLSCREEN, BST_CHECKED, 0x1234, 1},
        {IDC_FULLSCREEN, BST_UNCHECKED, BN_CLICKED, 0},
        {IDC_FULLSCREEN, BST_INDETERMINATE, 7, 0},
    };
    for (const BoxCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "id " << c.id << " state " << c.state
                                      << " notification " << c.notification);
      showSettings = ShowSettings{2, 2};  // neither 0 nor 1: a write shows
      // The box is set by hand and the message sent separately, so state and notification can be
      // paired freely. A failed ASSERT returns from the lambda only, and the dialog is still ended
      // afterwards.
      ASSERT_TRUE(CheckDlgButton(dialog, c.id, c.state));
      EXPECT_EQ(StartDialogProc(dialog, WM_COMMAND, MAKEWPARAM(c.id, c.notification), 0), FALSE);
      const uint8_t read = c.id == IDC_MUSIC ? showSettings.music : showSettings.fullscreen;
      const uint8_t other = c.id == IDC_MUSIC ? showSettings.fullscreen : showSettings.music;
      EXPECT_EQ(read, c.expected);
      EXPECT_EQ(other, 2) << "the other setting is left alone";
    }
  };
  EXPECT_EQ(DialogBoxParamA(kInstance, MAKEINTRESOURCEA(IDD_START), nullptr, StartDialogThenCases,
                            0),
            1);
  // Two calls come from WM_INITDIALOG and one from each of the eight cases. The total shows that
  // the procedure does not write to the boxes when it rereads them.
  EXPECT_EQ(win32fake::CountCalls("CheckDlgButton"), 2 + 8) << "the procedure's two, then the cases'";
}

// ---- The frame loop ------------------------------------------------------------------

// Records what each pass asked the line field to draw, and marks the call in
// the Win32 double's log so its place among the other calls shows.
struct Pass {
  // What one Update call was given. bin12 is copied as a value because the spectrum buffer is
  // reused: reading it through the pointer after the loop would show the last pass for all of
  // them.
  int picture;  // 1..13, or 0 for a pointer outside the picture set
  LineFieldMode mode;
  const float* spectrum;
  float bin12;
  uint32_t* frame;
};

// Stands in for the real line field and draws nothing, so the loop's choices can be read back from
// passes afterwards.
class RecordingLineField : public LineField {
 public:
  // The loop hands over a bare pointer, which is turned back into a picture number by comparing it
  // with the picture set. Numbers start at 1, so picture n is showPictures[n - 1], and 0 is left
  // to mean no match.
  void Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
              LineFieldMode mode) override {
    int number = 0;
    for (int n = 1; n <= kPictureCount; ++n) {
      if (picture == showPictures[n - 1]) number = n;
    }
    passes.push_back({number, mode, spectrum, spectrum[12], frame});
    win32fake::Calls().push_back({"Update", {}, {}, {}});
  }
  std::vector<Pass> passes;
};

// Escape up for `passes - 1` polls, then down.
void EscapeAfter(int passes) {
  // The second argument answers the polls after the list has run out. EscapeAfter(3) gives 0, 0,
  // then 0x8000, so the loop makes three passes. passes must be at least 1, since it sizes a
  // vector with one less.
  win32fake::ScriptEscape(std::vector<SHORT>(passes - 1, 0), static_cast<SHORT>(0x8000));
}

struct Expected {
  int picture;
  LineFieldMode mode;
};

// startTime goes straight to RunFrameLoop, so readings holds nothing for the start. passes must be
// as long as readings, because it also decides when Escape goes down.
struct TimelineCase {
  uint32_t startTime;
  std::vector<DWORD> readings;  // one per pass
  std::vector<Expected> passes;
  const char* name;
};

// A pass draws with the scene chosen by the reading before it. With start 1000, the reading 10332
// is 9332 ms in and keeps picture 1; 10333 is 9333 ms in and chooses picture 2, which first
// appears on the following pass. The last reading of a case chooses a scene that is not drawn.
TEST_F(DriverTest, EachPassShowsTheSceneThatThePreviousReadingChose) {
  constexpr LineFieldMode R = RespawnWalk, J = JitterWalk;
  // Elapsed time is an unsigned difference read as signed. Start 0xFFFFF000 and reading 0x2000
  // give 0x3000, or 12288 ms, which is picture 2. Start 5000 and reading 4000 give -1000, so the
  // scene stays as it was.
  const TimelineCase cases[] = {
      {1000,
       {1000, 10332, 10333, 15666, 15667, 16666, 16667, 53000, 53001, 61000},
       {{1, R}, {1, R}, {1, R}, {2, R}, {2, R}, {3, R}, {3, R}, {4, R}, {12, R}, {13, R}},
       "each bound inclusive, each scene one frame late"},
      {0, {20001, 20001}, {{1, R}, {5, J}}, "the first pass is picture 1 whatever its reading"},
      {0,
       {20001, 24001, 28001, 36001, 40001, 44001, 48001},
       {{1, R}, {5, J}, {6, R}, {7, J}, {9, J}, {10, R}, {11, J}},
       "pictures 5, 7, 9 and 11 jitter"},
      {5000, {25001, 4000, 100}, {{1, R}, {5, J}, {5, J}},
       "a reading before the start leaves the scene as it is"},
      {0xFFFFF000u, {0xFFFFF064u, 0x00002000u, 0x00002001u}, {{1, R}, {1, R}, {2, R}},
       "the clock wrapping past 2^32 counts on"},
      {0, {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}, {{1, R}, {13, R}, {13, R}},
       "2^31 ms and more read as negative and change nothing"},
  };
  for (const TimelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    win32fake::QueueClock(c.readings);
    EscapeAfter(static_cast<int>(c.passes.size()));
    RecordingLineField field;
    RunFrameLoop(1, c.startTime, field);
    // An ASSERT, because the loop below indexes both lists by the same i.
    ASSERT_EQ(field.passes.size(), c.passes.size());
    for (size_t i = 0; i < c.passes.size(); ++i) {
      EXPECT_EQ(field.passes[i].picture, c.passes[i].picture) << "pass " << i;
      EXPECT_EQ(field.passes[i].mode, c.passes[i].mode) << "pass " << i;
    }
    // The loop must not read the clock for its own start: an extra reading would use up one queued
    // value and shift all the scenes after it.
    EXPECT_EQ(win32fake::CountCalls("timeGetTime"), static_cast<int>(c.passes.size()))
        << "one clock reading per pass";
  }
}

// The number of passes expected is the position of the first non-zero poll, counted from 1: {0, 0,
// 0x0001} ends after three. GetAsyncKeyState uses the high bit for down now and the low bit for
// pressed since the last call, so a test of the high bit alone would miss a quick tap.
TEST_F(DriverTest, EscapeEndsTheLoopOnAnyNonZeroPollAtTheBottomOfThePass) {
  struct EscapeCase {
    std::vector<SHORT> polls;
    size_t passes;
    const char* name;
  } cases[] = {
      {{static_cast<SHORT>(0x8000)}, 1, "held at the start: exactly one frame"},
      {{0, 0, 0x0001}, 3, "pressed and released between two polls"},
      {{0, static_cast<SHORT>(0x8001)}, 2, "down and pressed since the last poll"},
      {{0, 0, 0, 0, 0, 0x0100}, 6, "any bit at all"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // After the listed polls the key reads as up for good, so a loop that ignored one of these
    // values would not end by itself.
    win32fake::ScriptEscape(c.polls, 0);
    // A guard against hanging: past 20 polls it records a failure and holds Escape down, so the
    // loop can return and the test can report.
    win32fake::OnKeyPoll([](int poll) {
      if (poll > 20) {
        ADD_FAILURE() << "the loop ran past its Escape";
        win32fake::ScriptEscape({}, static_cast<SHORT>(0x8000));
      }
    });
    RecordingLineField field;
    RunFrameLoop(1, 0, field);
    EXPECT_EQ(field.passes.size(), c.passes);
    // Polls, audio fetches and draws must be equal in number. That shows the pass in which Escape
    // is seen is still completed, since the poll comes last.
    EXPECT_EQ(win32fake::KeyPollCount(), static_cast<int>(c.passes));
    EXPECT_EQ(bassfake::CountCalls("BASS_ChannelGetData"), static_cast<int>(c.passes));
    const win32fake::Call* poll = win32fake::FindCall("GetAsyncKeyState");
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->args[0], VK_ESCAPE);
  }
}

// One log has to show the order of calls from three sources, so the audio fetch and the line field
// both add their names to the Win32 log.
TEST_F(DriverTest, APassReadsFetchesDrawsPresentsThenPolls) {
  ASSERT_EQ(OpenDisplay("", kFrameWidth, kFrameHeight, 0), 1);
  // Mark the spectrum fetch in the Win32 log too, and fill bin 12 with the
  // pass's number so the draw can be seen to use this pass's fetch.
  static float fetches = 0;
  // The static lets a lambda without captures reach the counter, but it outlives the test, so it
  // is set back to 0 for a repeated run in the same process.
  fetches = 0;
  bassfake::SetSpectrum([](float* spectrum) {
    spectrum[12] = ++fetches;
    win32fake::Calls().push_back({"BASS_ChannelGetData", {}, {}, {}});
  });
  // Drops the calls made while opening the display, so the log compared below holds the two passes
  // and nothing else.
  win32fake::Calls().clear();
  EscapeAfter(2);
  RecordingLineField field;
  RunFrameLoop(1, 0, field);
  const std::string pass =
      "timeGetTime BASS_ChannelGetData Update IsLost IsLost Lock Unlock ClientToScreen "
      "GetClientRect OffsetRect SetRect Blt GetAsyncKeyState";
  EXPECT_EQ(Join(win32fake::CallNames()), pass + " " + pass);
  ASSERT_EQ(field.passes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(field.passes[i].spectrum, showSpectrum);
    EXPECT_EQ(field.passes[i].frame, showFrame);
    // Pass 0 must see 1 and pass 1 must see 2. A draw placed before the fetch would see the value
    // of the pass before.
    EXPECT_EQ(field.passes[i].bin12, static_cast<float>(i + 1));
  }
  EXPECT_EQ(Join(bassfake::CallTexts()),
            "BASS_ChannelGetData(1,ptr,0x80000002) BASS_ChannelGetData(1,ptr,0x80000002)");
  // The text form prints the buffer only as "ptr", so its address is compared separately.
  EXPECT_EQ(bassfake::FindCall("BASS_ChannelGetData")->args[1],
            reinterpret_cast<uint64_t>(showSpectrum));
  EXPECT_EQ(win32fake::PresentCount(), 2);
}

// Handle 0 is what the loop receives when no stream could be made. The double's stream is 1, so
// each fetch with 0 fails and must leave both the loop and the buffer undisturbed.
TEST_F(DriverTest, WithoutAStreamTheLoopRunsOnWithTheSpectrumAsItStands) {
  bassfake::SetStreamHandle(1);
  for (int i = 0; i < kSpectrumBins; ++i) showSpectrum[i] = 0.25f;
  EscapeAfter(3);
  RecordingLineField field;
  RunFrameLoop(0, 0, field);
  ASSERT_EQ(field.passes.size(), 3u);
  EXPECT_EQ(field.passes[2].bin12, 0.25f) << "a failed fetch leaves the buffer alone";
  EXPECT_EQ(bassfake::CountCalls("BASS_ChannelGetData"), 3) << "still fetched every pass";
  // SetUp does not touch showSpectrum, so the test puts the zeros back for those that follow.
  for (int i = 0; i < kSpectrumBins; ++i) showSpectrum[i] = 0.0f;
}

// ---- Start-up and shutdown ------------------------------------------------------------

TEST_F(DriverTest, AShowEndedWithEscapeRunsStartUpAndShutdownInOrder) {
  EscapeAfter(3);
  // What the audio library has been told by the time of each clock reading
  // and each Escape poll: the interleaving of the two logs.
  std::vector<std::string> atClock, atPoll;
  // Readings run 5010, 5020, 5030, 5040: one for the start and one for each of three passes. At
  // each one the audio log so far is copied, which dates it against the Win32 log.
  win32fake::SetClock([&atClock] {
    atClock.push_back(Join(bassfake::CallNames()));
    return static_cast<DWORD>(5000 + 10 * atClock.size());
  });
  win32fake::OnKeyPoll([&atPoll](int) { atPoll.push_back(Join(bassfake::CallNames())); });

  EXPECT_EQ(RunWinMain(), 0);

  EXPECT_EQ(Join(bassfake::CallTexts()),
            "BASS_GetVersion() BASS_Init(1,44100,0,ptr,NULL) "
            "BASS_StreamCreateFile(0,\"st_t1.ogg\",0,0,0) BASS_ChannelPlay(1,0) "
            "BASS_ChannelGetData(1,ptr,0x80000002) BASS_ChannelGetData(1,ptr,0x80000002) "
            "BASS_ChannelGetData(1,ptr,0x80000002) BASS_Stop() BASS_Free()");
  EXPECT_EQ(bassfake::FindCall("BASS_Init")->args[3],
            reinterpret_cast<uint64_t>(win32fake::kOtherWindow))
      << "the window in front before the show's own exists";

  // The trailing space lets the three passes and the closing calls be joined without further
  // separators.
  const std::string pass = std::string("timeGetTime ") + kFullScreenPresentCalls + " GetAsyncKeyState ";
  EXPECT_EQ(Join(win32fake::CallNames()),
            // before the dialog: the foreground window for the audio library
            std::string("GetForegroundWindow DialogBoxParamA ") +
            // the display, full screen by default
            kFullScreenOpenCalls + " " +
            // the clock start, then three passes
            "timeGetTime " +
            pass + pass + pass +
            // the display closed
            kCloseCalls);

  const win32fake::Call* dialog = win32fake::FindCall("DialogBoxParamA");
  EXPECT_EQ(dialog->args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(kInstance), 101, 0,
                                                 reinterpret_cast<intptr_t>(&StartDialogProc),
                                                 0}));
  // The recorded text is the class name and the title with a bar between them, so nothing after
  // the bar means an empty title.
  EXPECT_EQ(win32fake::FindCall("CreateWindowExA")->text, "vorlak|") << "an empty title";

  ASSERT_EQ(atClock.size(), 4u);
  EXPECT_EQ(atClock[0],
            "BASS_GetVersion BASS_Init BASS_StreamCreateFile BASS_ChannelPlay")
      << "the clock starts right after playback";
  ASSERT_EQ(atPoll.size(), 3u);
  for (size_t i = 0; i < atPoll.size(); ++i) {
    // Poll i comes after i + 1 fetches, so poll 1 expects two. BASS_Stop or BASS_Free showing up
    // in any of these snapshots would mean that the audio was shut down too early.
    const std::string fetches = [i] {
      std::string s;
      for (size_t k = 0; k <= i; ++k) s += " BASS_ChannelGetData";
      return s;
    }();
    EXPECT_EQ(atPoll[i], "BASS_GetVersion BASS_Init BASS_StreamCreateFile BASS_ChannelPlay" +
                             fetches)
        << "poll " << i << ": the audio library is stopped only after the loop";
  }
  // ShowCursor keeps a counter, so 0 means that the hiding and showing calls balance.
  EXPECT_EQ(win32fake::CursorDisplayCount(), 0) << "hidden for the show, shown at the end";
}

TEST_F(DriverTest, AWrongAudioLibraryVersionEndsWithTheMessageAndNoDialog) {
  // The message names 2.1, which BASS packs with the major number in the low word and the minor in
  // the high word, as 0x00010002. 0x00020001 has the two swapped, and 0x01010002 differs in the
  // top byte alone, so the whole value has to be compared.
  const DWORD versions[] = {0, 0x00010001, 0x00020001, 0x00010003, 0x01010002, 0xFFFFFFFF,
                            0x00020000};
  for (DWORD version : versions) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    Fresh();
    // A marker in the first pixel of every picture. Fresh does not clear the pictures, so it is
    // set again for each version; finding it overwritten later shows that decoding comes before
    // the version check.
    for (auto& picture : showPictures) picture[0] = 0xDEAD;
    bassfake::SetVersion(version);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(Join(bassfake::CallNames()), "BASS_GetVersion")
        << "neither initialised nor freed";
    EXPECT_EQ(Join(win32fake::CallNames()), "MessageBoxA") << "no dialog, no display";
    const win32fake::Call* box = win32fake::FindCall("MessageBoxA");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "BASS version 2.1 was not loaded|Incorrect BASS.DLL");
    EXPECT_EQ(box->args[0], 0) << "no owner";
    EXPECT_EQ(box->args[3], static_cast<intptr_t>(MB_OK));
    for (int n = 0; n < kPictureCount; ++n) {
      EXPECT_NE(showPictures[n][0], 0xDEADu) << "picture " << n + 1 << " decoded first";
    }
  }
}

// Only 0 stops the show. DialogBoxParamA returns -1 on failure, so a test for a positive result
// would wrongly refuse to start in that case.
TEST_F(DriverTest, TheDialogsResultDecidesWhetherTheShowStarts) {
  struct ResultCase {
    INT_PTR result;
    int exitCode;
    const char* name;
  } cases[] = {
      {0, 1, "cancelled: exit code 1"},
      {1, 0, "started"},
      {-1, 0, "no dialog could be made: started with the defaults"},
      {2, 0, "any other value starts"},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // runProcedure is not set here, so the result is handed back as scripted and the settings keep
    // their defaults.
    win32fake::DialogScript script;
    script.result = c.result;
    win32fake::ScriptDialog(script);
    EscapeAfter(1);
    EXPECT_EQ(RunWinMain(), c.exitCode);
    if (c.exitCode == 1) {
      EXPECT_EQ(Join(bassfake::CallNames()),
                "BASS_GetVersion BASS_Init BASS_StreamCreateFile")
          << "no sound played, the library left as it is";
      EXPECT_EQ(Join(win32fake::CallNames()), "GetForegroundWindow DialogBoxParamA")
          << "no display opened";
    } else {
      EXPECT_EQ(win32fake::CountCalls("SetDisplayMode"), 1) << "full screen by default";
      EXPECT_EQ(bassfake::CountCalls("BASS_SetVolume"), 0) << "music on by default";
      EXPECT_EQ(bassfake::CountCalls("BASS_ChannelPlay"), 1);
    }
  }
}

// The whole run with one dialog script and the same clock and Escape script.
std::vector<std::string> AudioCallsOfARun(std::vector<win32fake::DialogEvent> events) {
  win32fake::Reset();
  bassfake::Reset();
  win32fake::ScriptDialog(DialogWith(std::move(events)));
  // The first reading is taken by WinMain for the start and the other three by the passes,
  // matching EscapeAfter(3).
  win32fake::QueueClock({100, 200, 30000, 60000});
  EscapeAfter(3);
  EXPECT_EQ(RunWinMain(), 0);
  CloseDisplay();
  return bassfake::CallTexts();
}

TEST_F(DriverTest, MusicOffOnlyAddsVolumeZeroBeforePlayback) {
  using win32fake::DialogEvent;
  const std::vector<std::string> on = AudioCallsOfARun({DialogEvent::Command(IDOK)});
  const std::vector<std::string> off =
      AudioCallsOfARun({DialogEvent::Click(IDC_MUSIC), DialogEvent::Command(IDOK)});
  // The expected log is built from the real music-on run, so the test proves that there is no
  // other difference: the stream is still played and fetched, only silently.
  std::vector<std::string> expected = on;
  auto play = std::find(expected.begin(), expected.end(), "BASS_ChannelPlay(1,0)");
  ASSERT_NE(play, expected.end());
  expected.insert(play, "BASS_SetVolume(0)");
  EXPECT_EQ(Join(off), Join(expected));
  EXPECT_EQ(showSettings.music, 0);
  const int setVolume = [&] {
    for (size_t i = 0; i < off.size(); ++i)
      if (off[i] == "BASS_SetVolume(0)") return static_cast<int>(i);
    return -1;
  }();
  // GetVersion, Init and StreamCreateFile take the places 0 to 2, so the volume call must be at 3.
  // The search gives -1 if it was not made.
  EXPECT_EQ(setVolume, 3) << "right after the stream was made and the dialog ended";
}

TEST_F(DriverTest, UncheckingFullScreenOpensAWindow) {
  using win32fake::DialogEvent;
  win32fake::ScriptDialog(
      DialogWith({DialogEvent::Click(IDC_FULLSCREEN), DialogEvent::Command(IDOK)}));
  EscapeAfter(1);
  EXPECT_EQ(RunWinMain(), 0);
  EXPECT_EQ(win32fake::CountCalls("SetDisplayMode"), 0);
  EXPECT_EQ(win32fake::CountCalls("AdjustWindowRect"), 1);
  EXPECT_EQ(win32fake::CountCalls("Blt"), 1);
  // FindCall returns the first ShowCursor call. Its being TRUE shows that the cursor was not
  // hidden beforehand.
  EXPECT_EQ(win32fake::FindCall("ShowCursor")->args[0], TRUE) << "only shown, at the close";
}

// The two cases fail at different stages: the library does not load, or no listed depth is
// accepted. Both must give the same exit code and still release the audio library, which was set
// up before the display.
TEST_F(DriverTest, ADisplayThatCannotOpenEndsWithExitCode2AndOneLine) {
  struct FailureCase {
    const char* call;
    std::vector<DWORD> modes;
    const char* line;
  } cases[] = {
      {"LoadLibraryA", {32, 24, 16}, "show: cannot open the display: ddraw.dll cannot be loaded\n"},
      {nullptr, {15, 8}, "show: cannot open the display: no 640x480 mode at 32, 24 or 16 bits\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh();
    if (c.call != nullptr) win32fake::ScriptResults(c.call, {DDERR_GENERIC});
    win32fake::SetAcceptedModes(std::set<DWORD>(c.modes.begin(), c.modes.end()));
    // The capture is wrapped tightly around WinMain, so the comparison covers exactly what the
    // show itself wrote to stderr.
    testing::internal::CaptureStderr();
    const int exitCode = RunWinMain();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, kExitDisplayFailed);
    // The literal is checked beside the constant, so renumbering the constant alone cannot slip
    // through.
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(Join(bassfake::CallNames()),
              "BASS_GetVersion BASS_Init BASS_StreamCreateFile BASS_Stop BASS_Free")
        << "never played; the audio library released";
    EXPECT_EQ(win32fake::CountCalls("timeGetTime") + win32fake::CountCalls("GetAsyncKeyState"),
              0)
        << "no frame loop";
    // How much there is to undo depends on how far opening got, so the expected counts follow the
    // log: one of each call if a window was made, and none if not.
    const bool windowMade = win32fake::CountCalls("CreateWindowExA") == 1;
    EXPECT_EQ(win32fake::CountCalls("DestroyWindow"), windowMade ? 1 : 0);
    EXPECT_EQ(win32fake::CountCalls("UnregisterClassA"), windowMade ? 1 : 0);
    EXPECT_EQ(win32fake::CountCalls("Release"), windowMade ? 1 : 0) << "the DirectDraw object";
  }
}

}  // namespace
