// Whether a window is better drawn by its graphics renderer or by the host on the CPU. A GL that
// runs on the CPU itself (Mesa's llvmpipe, softpipe and swrast, also under zink) stretches the
// picture to the window on every frame with several threads, and copies the window once more to
// show it; at 3840x2160 that cost five cores. The host scales the small frame into the window's
// own surface once instead. On a graphics card the renderer stays: there it costs next to nothing.
#pragma once

// The renderer's name as SDL gives it ("opengl", "opengles2", "software", ...), whether SDL calls
// it a software renderer, and the GL's own name (GL_RENDERER; empty where there is no GL or it is
// not known). Unknown names keep the renderer.
bool DrawOnCpu(const char* rendererName, bool softwareRenderer, const char* glRenderer);
