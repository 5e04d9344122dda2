// The display host of the board (its VideoCore host interface and the dispmanx layer)
// for machines that have Mesa's EGL instead: the same calls, answered by an X11 window
// at the top-left corner of the screen, or off screen where EGL_PLATFORM=surfaceless.
// Only what the graphics test relies on is given: a display size, one element of the
// destination rectangle's size, and the EGL surface that shows it.
#pragma once

#include <EGL/egl.h>

#include <cstdint>

using DISPMANX_DISPLAY_HANDLE_T = std::uint32_t;
using DISPMANX_UPDATE_HANDLE_T = std::uint32_t;
using DISPMANX_ELEMENT_HANDLE_T = std::uint32_t;
using DISPMANX_RESOURCE_HANDLE_T = std::uint32_t;
using DISPMANX_PROTECTION_T = std::uint32_t;
using DISPMANX_TRANSFORM_T = std::uint32_t;

struct VC_RECT_T {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

// Alpha and clamp settings are never given (always null): their contents stay unknown.
struct VC_DISPMANX_ALPHA_T;
struct DISPMANX_CLAMP_T;

struct EGL_DISPMANX_WINDOW_T {
  DISPMANX_ELEMENT_HANDLE_T element;
  int width;
  int height;
};

// Must come before any other call of this layer, of EGL or of the graphics library.
void bcm_host_init();

// The screen's size in pixels; 0 on success, -1 when no display can be reached.
std::int32_t graphics_get_display_size(std::uint16_t display_number, std::uint32_t* width,
                                       std::uint32_t* height);

DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(std::uint32_t device);
DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(std::int32_t priority);

// A window of the destination rectangle's size at its position; the source rectangle
// (16.16 fixed point) and the other settings are accepted and not used. 0 on failure,
// and for a side above display_host::kLargestSide.
DISPMANX_ELEMENT_HANDLE_T vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T update,
                                                  DISPMANX_DISPLAY_HANDLE_T display, std::int32_t layer,
                                                  const VC_RECT_T* dest_rect, DISPMANX_RESOURCE_HANDLE_T src,
                                                  const VC_RECT_T* src_rect, DISPMANX_PROTECTION_T protection,
                                                  VC_DISPMANX_ALPHA_T* alpha, DISPMANX_CLAMP_T* clamp,
                                                  DISPMANX_TRANSFORM_T transform);

// Returns once the added elements are on screen; 0 on success.
int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T update);

namespace display_host {

// The screen size reported off screen, where no screen exists.
inline constexpr std::uint32_t kOffScreenWidth = 1920;
inline constexpr std::uint32_t kOffScreenHeight = 1080;

// The largest window side: a 16.16 source rectangle holds no more.
inline constexpr std::int32_t kLargestSide = 32767;

// Whether drawing goes off screen: Mesa's EGL_PLATFORM is "surfaceless".
bool offScreen();

// The EGL surface type the configuration must support here: a window on screen, a
// pixel buffer off screen.
EGLint surfaceType();

// The EGL surface that shows the element: a window surface, or off screen a pixel buffer
// of the window's size. EGL_NO_SURFACE on failure and where the element is 0.
EGLSurface createSurface(EGLDisplay display, EGLConfig config, const EGL_DISPMANX_WINDOW_T* window);

}  // namespace display_host
