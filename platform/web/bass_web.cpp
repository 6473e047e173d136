// The audio library in the browser (placeholder while the analysis library
// is being split out: no stream opens, so the show runs silently).
#include "platform/audio/bass.h"

extern "C" {
DWORD BASS_GetVersion() { return 0x00010002; }
BOOL BASS_Init(int, DWORD, DWORD, void*, const void*) { return TRUE; }
HSTREAM BASS_StreamCreateFile(BOOL, const void*, QWORD, QWORD, DWORD) { return 0; }
BOOL BASS_ChannelPlay(DWORD, BOOL) { return FALSE; }
BOOL BASS_SetVolume(DWORD) { return TRUE; }
BOOL BASS_Stop() { return TRUE; }
BOOL BASS_Free() { return TRUE; }
DWORD BASS_ChannelGetData(DWORD, void*, DWORD) { return static_cast<DWORD>(-1); }
}
