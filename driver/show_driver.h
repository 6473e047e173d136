// The show driver: the entry routine with the order of start-up and shutdown,
// the frame loop, and the start dialog's procedure.
//
// Start-up makes everything the run needs and keeps it until the process
// ends: the settings, the picture set, the frame and the spectrum live here
// with static storage; WinMain holds the one LineField. One thread runs it
// all, and the frame loop allocates nothing.
#pragma once

#include <cstdint>

#include "linefield/line_field.h"
#include "pictures/pictures.h"
#include "platform/api/bass.h"
#include "platform/api/exit_codes.h"
#include "platform/api/windows_api.h"

// What the start dialog chooses. Start-up writes the defaults (both 1) before
// anything else, the dialog changes them, and start-up reads them once the
// dialog has ended.
struct ShowSettings {
  uint8_t fullscreen;  // 1: exclusive full screen, 0: a window
  uint8_t music;       // 1: music audible, 0: output volume 0
};
extern ShowSettings showSettings;

inline constexpr char kMusicFileName[] = "st_t1.ogg";


// The run's data, static and zero until written. Picture n (1..kPictureCount)
// is showPictures[n - 1].
extern uint32_t showFrame[kFramePixels];
extern float showSpectrum[kSpectrumBins];
extern GreyPicture showPictures[kPictureCount];

// Runs the show until Escape: each pass reads the clock once, fetches the
// spectrum, makes the ShowPass (the current scene drawn, the next one chosen
// from this pass's reading), presents the frame and then polls Escape, so at
// least one frame is shown.
void RunFrameLoop(HSTREAM musicStream, uint32_t startTime, LineField& lineField);

// The start dialog's procedure: the check boxes IDC_MUSIC and IDC_FULLSCREEN
// bind to showSettings, IDOK ends the dialog with 1, IDCANCEL with 0.
INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The entry routine. Exit codes (platform/api/exit_codes.h): kExitOk after
// Escape and after the message about a wrong audio library version,
// kExitCancelled when the start dialog is cancelled, kExitDisplayFailed when
// the display cannot be opened (the show closes what it opened and says on
// standard error what failed).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
