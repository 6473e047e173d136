// The GTK dialog and message box under an Xvfb of the test's own, operated
// from another thread with real keys and clicks: Enter starts, Escape and
// the close request cancel, a click on a check box toggles it and reports
// its id; the dialog is centred and gone from the screen when the call returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/api/windows_api.h"
#include "resources/start_dialog.h"
#include "win32_xvfb.h"

namespace {

::testing::Environment* const server = ::testing::AddGlobalTestEnvironment(new xvfb::Server);

// TestDialogProc fills this on the thread that runs the dialog, and the tests read it after
// DialogBoxParamA has returned. The starting values are ones a working run must replace:
// unknownCheck is TRUE where FALSE is expected, and 99 is no button state, so a 99 left over means
// that WM_INITDIALOG never arrived.
struct Log {
  std::vector<WPARAM> commands;
  std::vector<LPARAM> commandSources;
  std::vector<UINT> musicStates;
  BOOL unknownCheck = TRUE;
  UINT musicAtInit = 99;
  UINT fullscreenAtInit = 99;
};
Log dialogLog;
// Guards musicPixels, which the dialog procedure writes on the test's thread and the click reads
// on the Operator's thread.
std::mutex clickMutex;
RECT musicPixels{};  // the music check box in the dialog, in pixels

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, IDC_FULLSCREEN, BST_CHECKED);
    CheckDlgButton(dialog, IDC_MUSIC, BST_CHECKED);
    // An id that the dialog has no control for; the tests expect the call to report FALSE.
    dialogLog.unknownCheck = CheckDlgButton(dialog, 4242, BST_CHECKED);
    dialogLog.musicAtInit = IsDlgButtonChecked(dialog, IDC_MUSIC);
    dialogLog.fullscreenAtInit = IsDlgButtonChecked(dialog, IDC_FULLSCREEN);
    // A template that is not found leaves t null, and the loop then runs zero times, so
    // musicPixels keeps its earlier value.
    const DialogTemplate* t = FindDialogTemplate(IDD_START);
    for (int i = 0; t && i < t->cDlgItems; ++i) {
      const DialogItemTemplate& item = t->items[i];
      if (static_cast<int>(item.id) != IDC_MUSIC) continue;
      // Template items are in dialog units with a width and a height. They become left, top, right
      // and bottom here, because MapDialogRect scales the four edges to pixels in place.
      RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
      MapDialogRect(dialog, &r);
      std::lock_guard<std::mutex> lock(clickMutex);
      musicPixels = r;
    }
    return TRUE;
  }
  if (message == WM_COMMAND) {
    dialogLog.commands.push_back(wParam);
    dialogLog.commandSources.push_back(0);
    switch (LOWORD(wParam)) {
      case IDOK:
        EndDialog(dialog, 1);
        break;
      case IDCANCEL:
        EndDialog(dialog, 0);
        break;
      case IDC_MUSIC:
        // Read while the command is being handled, so the log holds the state after the toggle
        // that caused it.
        dialogLog.musicStates.push_back(IsDlgButtonChecked(dialog, IDC_MUSIC));
        break;
      default:
        break;
    }
  }
  return FALSE;
}

// With `wait` the search blocks until a window appears; without it the answer is immediate, and an
// empty string means that nothing is visible.
std::string VisibleWindowsOfThisProcess(bool wait) {
  std::string pid = std::to_string(getpid());
  return xvfb::Run(std::string("xdotool search ") + (wait ? "--sync " : "") +
                       "--onlyvisible --pid " + pid,
                   wait ? 15 : 5);
}

// Operates the dialog from outside while DialogBoxParamA runs its loop:
// finds its window, focuses it, does `act` with the window id, and presses
// Escape again later should the dialog still be up (so no test can hang).
class Operator {
 public:
  explicit Operator(std::function<void(const std::string&)> act)
      : thread_([this, act] {
          // On a loaded machine GTK can take a while to map the dialog: keep
          // looking (each search waits up to 15 s) rather than give up and
          // leave the dialog waiting for a key that never comes.
          for (int search = 0; search < 8 && window_.empty() && !done_; ++search) {
            std::istringstream ids(VisibleWindowsOfThisProcess(true));
            // Takes the first id only. No output leaves window_ empty, which sends the loop round
            // again.
            ids >> window_;
          }
          // `act` never runs in this case, and the empty window() is how the tests learn that
          // nothing showed.
          if (window_.empty()) return;
          // Has to come before `act`, which usually closes the dialog and leaves no window to
          // measure.
          geometry_ = xvfb::Run("xdotool getwindowgeometry --shell " + window_);
          xvfb::Run("xdotool windowfocus --sync " + window_, 5);
          act(window_);
          for (int attempt = 0; attempt < 6 && !done_; ++attempt) {
            xvfb::WaitFor([this] { return done_.load(); }, 10000);
            if (done_) break;
            xvfb::Run("xdotool windowfocus --sync " + window_, 5);
            xvfb::PressKey("Escape");
          }
        }) {}
  // Covers a test that leaves before Finish: destroying a std::thread that is still joinable would
  // terminate the process.
  ~Operator() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Call it once, after the dialog call has returned. The join also makes the thread's writes to
  // window_ and geometry_ visible, so read both accessors only afterwards.
  void Finish() {
    done_ = true;
    thread_.join();
  }
  const std::string& geometry() const { return geometry_; }
  const std::string& window() const { return window_; }

 private:
  std::atomic<bool> done_{false};
  std::string window_;
  std::string geometry_;
  // Declared last so that done_, window_ and geometry_ are constructed before the thread starts to
  // use them.
  std::thread thread_;
};

// Picks one value out of KEY=value lines: for "WIDTH=300" and the key "WIDTH" it returns 300.
// rfind with position 0 matches at the start of a line only, and a missing key gives -1.
int GeometryValue(const std::string& shell, const std::string& key) {
  std::istringstream lines(shell);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return std::stoi(line.substr(key.size() + 1));
  return -1;
}

// Blocks until the procedure calls EndDialog and returns the value given there. An Operator must
// already exist, since nothing else here closes the dialog.
INT_PTR RunStartDialog() {
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_START), nullptr,
                         TestDialogProc, 0);
}

class Win32Dialog : public ::testing::Test {
 protected:
  void SetUp() override { dialogLog = Log{}; }
  void TearDown() override {
    EXPECT_EQ(VisibleWindowsOfThisProcess(false), "") << "a window is still on screen";
  }
};

TEST_F(Win32Dialog, KeysAndTheCloseRequestEndTheDialog) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> act;
    INT_PTR result;
    WORD command;
  } cases[] = {
      {"Enter", [](const std::string&) { xvfb::PressKey("Return"); }, 1, IDOK},
      {"Escape", [](const std::string&) { xvfb::PressKey("Escape"); }, 0, IDCANCEL},
      {"close request", [](const std::string& w) { xvfb::RequestClose(std::stoul(w)); }, 0,
       IDCANCEL},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case has to clear the log itself.
    dialogLog = Log{};
    // Started before the dialog, because the next call does not return until this thread's key or
    // close request has arrived.
    Operator op(c.act);
    INT_PTR result = RunStartDialog();
    op.Finish();
    ASSERT_FALSE(op.window().empty()) << c.name << ": the dialog never showed";
    EXPECT_EQ(result, c.result) << c.name;
    // Exactly one command: a second one would mean that the dialog reported its end twice.
    ASSERT_EQ(dialogLog.commands.size(), 1u) << c.name;
    EXPECT_EQ(LOWORD(dialogLog.commands[0]), c.command) << c.name;
    EXPECT_EQ(HIWORD(dialogLog.commands[0]), BN_CLICKED) << c.name;
    EXPECT_EQ(dialogLog.musicAtInit, static_cast<UINT>(BST_CHECKED)) << c.name;
    EXPECT_EQ(dialogLog.fullscreenAtInit, static_cast<UINT>(BST_CHECKED)) << c.name;
    EXPECT_FALSE(dialogLog.unknownCheck) << "CheckDlgButton on an id the dialog lacks";
    EXPECT_EQ(VisibleWindowsOfThisProcess(false), "") << c.name << ": dialog left on screen";
  }
}

TEST_F(Win32Dialog, IsCentredOnTheScreen) {
  Operator op([](const std::string&) { xvfb::PressKey("Return"); });
  RunStartDialog();
  op.Finish();
  const int x = GeometryValue(op.geometry(), "X"), y = GeometryValue(op.geometry(), "Y");
  const int w = GeometryValue(op.geometry(), "WIDTH"), h = GeometryValue(op.geometry(), "HEIGHT");
  // Also catches a geometry without the key, as GeometryValue then gives -1.
  ASSERT_GT(w, 100) << op.geometry();
  ASSERT_GT(h, 20) << op.geometry();
  // Two pixels of slack absorb the rounding of the integer halves.
  EXPECT_NEAR(x + w / 2, xvfb::screenWidth / 2, 2) << op.geometry();
  EXPECT_NEAR(y + h / 2, xvfb::screenHeight / 2, 2) << op.geometry();
}

TEST_F(Win32Dialog, ClickOnACheckBoxTogglesItAndReportsItsId) {
  Operator op([](const std::string& window) {
    RECT r;
    {
      std::lock_guard<std::mutex> lock(clickMutex);
      r = musicPixels;
    }
    // Coordinates are relative to the dialog's window. Five pixels in from the left edge is on the
    // box rather than its label, and y is the middle of the row: top 40 and bottom 60 give 50.
    xvfb::Run("xdotool mousemove --sync --window " + window + " " + std::to_string(r.left + 5) +
              " " + std::to_string((r.top + r.bottom) / 2));
    xvfb::Run("xdotool click 1");
    // Gives the dialog time to handle the click before Return ends it; the test requires the check
    // box's command to come first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xvfb::PressKey("Return");
  });
  INT_PTR result = RunStartDialog();
  op.Finish();
  EXPECT_EQ(result, 1);
  ASSERT_EQ(dialogLog.commands.size(), 2u) << "the check box, then IDOK";
  EXPECT_EQ(LOWORD(dialogLog.commands[0]), IDC_MUSIC);
  EXPECT_EQ(HIWORD(dialogLog.commands[0]), BN_CLICKED);
  EXPECT_EQ(LOWORD(dialogLog.commands[1]), IDOK);
  ASSERT_EQ(dialogLog.musicStates.size(), 1u);
  EXPECT_EQ(dialogLog.musicStates[0], static_cast<UINT>(BST_UNCHECKED))
      << "checked at WM_INITDIALOG, one click";
}

TEST_F(Win32Dialog, UnknownTemplateGivesMinusOne) {
  // One lookup by number and one by name; neither template exists, and both must fail before the
  // procedure gets a message.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(999), nullptr, TestDialogProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, "START", nullptr, TestDialogProc, 0), -1);
  EXPECT_TRUE(dialogLog.commands.empty());
  EXPECT_EQ(dialogLog.musicAtInit, 99u) << "the procedure was never called";
}

TEST_F(Win32Dialog, MessageBoxReturnsOnceClosed) {
  Operator op([](const std::string&) { xvfb::PressKey("Return"); });
  // Runs on this thread and blocks until the Operator's Return key closes the box.
  EXPECT_EQ(MessageBoxA(nullptr, "BASS version 2.1 was not loaded", "Incorrect BASS.DLL", MB_OK),
            IDOK);
  op.Finish();
  EXPECT_FALSE(op.window().empty()) << "the message box never showed";
}

}  // namespace
