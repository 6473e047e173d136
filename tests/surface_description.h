// A DirectDraw surface description as the show fills one in: zeroed, its
// size set, then the flags, caps and size asked for (one back buffer when
// DDSD_BACKBUFFERCOUNT is among the flags).
#pragma once

#include <cstring>

#include "platform/api/windows_api.h"

inline DDSURFACEDESC Description(DWORD flags, DWORD caps, DWORD width = 0, DWORD height = 0) {
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = flags;
  d.ddsCaps.dwCaps = caps;
  d.dwWidth = width;
  d.dwHeight = height;
  d.dwBackBufferCount = (flags & DDSD_BACKBUFFERCOUNT) ? 1 : 0;
  return d;
}
