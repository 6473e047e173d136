// The entry routine (see show_driver.h): start-up in its order, the start
// dialog, the frame loop, and shutdown.
#include <cstdio>

#include "analysis/audio_analysis.h"
#include "display/display.h"
#include "driver/show_driver.h"
#include "pictures/pictures.h"
#include "resources/start_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
  (void)previousInstance;
  (void)commandLine;
  (void)showCommand;

  showSettings.fullscreen = 1;
  showSettings.music = 1;

  // The slow part of start-up comes first, so the dialog appears only once
  // every picture is ready. A picture whose stream could not be allocated
  // stays black.
  DecodePictureSet(showPictures);

  if (BASS_GetVersion() != kBassVersion) {
    MessageBoxA(NULL, "BASS version 2.1 was not loaded", "Incorrect BASS.DLL", MB_OK);
    return kExitOk;
  }

  // The show's own window does not exist yet: the audio library gets
  // whichever window is in front now. Neither result is examined: without a
  // device or a track the show runs silently.
  BASS_Init(1, kSampleRate, 0, GetForegroundWindow(), NULL);
  const HSTREAM musicStream = BASS_StreamCreateFile(FALSE, kMusicFileName, 0, 0, 0);

  // -1 (no dialog could be made) starts the show with the defaults.
  if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_START), NULL, StartDialogProc, 0) == 0) {
    return kExitCancelled;
  }

  // Music off silences the output only: the stream is played and analysed
  // exactly as with music on.
  if (showSettings.music == 0) BASS_SetVolume(0);

  if (OpenDisplay("", kFrameWidth, kFrameHeight, showSettings.fullscreen) == 0) {
    // Without a display there is nothing to watch: close what was opened and
    // say what failed.
    const char* failure = DisplayFailure();
    BASS_Stop();
    BASS_Free();
    CloseDisplay();
    std::fprintf(stderr, "show: cannot open the display: %s\n", failure);
    return kExitDisplayFailed;
  }

  BASS_ChannelPlay(musicStream, FALSE);
  // The timeline's zero: after the music started and any change of display
  // mode, before the line field exists.
  const uint32_t startTime = timeGetTime();

  LineField lineField;
  lineField.Init(kFrameWidth, kFrameHeight);

  RunFrameLoop(musicStream, startTime, lineField);

  BASS_Stop();
  BASS_Free();
  CloseDisplay();
  return kExitOk;
}
