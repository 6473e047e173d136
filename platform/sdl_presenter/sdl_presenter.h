// Access to the SDL presenter's own state, for tests and benchmarks only: the
// show itself sees nothing but windows_api.h.
#pragma once

namespace sdlpresenter {

// Whether the full-screen display got the exclusive 640x480 mode (true) or
// shows the picture scaled and letterboxed on the desktop's mode (false).
bool FullscreenIsExclusive();

// SDL's name of the renderer the display presents through ("software",
// "opengl", ...), empty while there is none.
const char* RendererName();

// Whether an OpenGL renderer name (GL_RENDERER) is one of Mesa's CPU
// rasterisers: llvmpipe, softpipe or swrast ("Software Rasterizer").
bool IsCpuRasteriser(const char* glRenderer);

}  // namespace sdlpresenter
