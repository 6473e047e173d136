// What the page's own main (driver/main_web.cpp) tells the page around the
// show's entry routine; the browser back end (platform/web/) provides it.
#pragma once

extern "C" {
// The program has ended with `exitCode`, which the page knows as `ending`
// ("ok", "cancelled", ...): the page says how the show ended.
void web_ProgramEnded(int exitCode, const char* ending);
// A show without a playable track has no music to end: its music counts as
// ended `seconds` after playback starts, so the page can show how to leave.
void web_SetSilentShowLength(double seconds);
}
