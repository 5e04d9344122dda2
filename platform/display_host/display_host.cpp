#include "display_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace {

// The one connection to the X server, kept for the whole process: the windows live
// as long as it does, as the board's elements last until the process ends.
Display* xDisplay = nullptr;
bool xTried = false;

Display* connection() {
  if (!xTried) {
    xTried = true;
    xDisplay = XOpenDisplay(nullptr);
  }
  return xDisplay;
}

// Waits until the server has shown the window, so that it is on screen on return.
void waitUntilMapped(Display* display, Window window) {
  XEvent event;
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
}

// The element added last and not yet shown.
Window pendingWindow = 0;

}  // namespace

void bcm_host_init() {}

std::int32_t graphics_get_display_size(std::uint16_t display_number, std::uint32_t* width,
                                       std::uint32_t* height) {
  if (display_number != 0) return -1;
  if (display_host::offScreen()) {
    *width = display_host::kOffScreenWidth;
    *height = display_host::kOffScreenHeight;
    return 0;
  }
  Display* display = connection();
  if (display == nullptr) return -1;
  const int screen = DefaultScreen(display);
  *width = static_cast<std::uint32_t>(DisplayWidth(display, screen));
  *height = static_cast<std::uint32_t>(DisplayHeight(display, screen));
  return 0;
}

DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(std::uint32_t device) {
  if (device != 0) return 0;
  return display_host::offScreen() || connection() != nullptr ? 1 : 0;
}

DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(std::int32_t) { return 1; }

DISPMANX_ELEMENT_HANDLE_T vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T, DISPMANX_DISPLAY_HANDLE_T display,
                                                  std::int32_t, const VC_RECT_T* dest_rect, DISPMANX_RESOURCE_HANDLE_T,
                                                  const VC_RECT_T*, DISPMANX_PROTECTION_T, VC_DISPMANX_ALPHA_T*,
                                                  DISPMANX_CLAMP_T*, DISPMANX_TRANSFORM_T) {
  if (display == 0 || dest_rect == nullptr || dest_rect->width <= 0 || dest_rect->height <= 0) return 0;
  // A side the 16.16 source rectangle cannot hold gets no element: the renderer's buffer
  // of such a window would pass 4 GB and its drawing would crash.
  if (dest_rect->width > display_host::kLargestSide || dest_rect->height > display_host::kLargestSide) return 0;
  if (display_host::offScreen()) return 1;
  Display* x = connection();
  if (x == nullptr) return 0;
  const int screen = DefaultScreen(x);
  const Window window = XCreateSimpleWindow(x, RootWindow(x, screen), dest_rect->x, dest_rect->y,
                                            static_cast<unsigned>(dest_rect->width),
                                            static_cast<unsigned>(dest_rect->height), 0, BlackPixel(x, screen),
                                            BlackPixel(x, screen));
  // Ask a window manager, where there is one, to keep the requested place and size.
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = dest_rect->x;
  hints.y = dest_rect->y;
  hints.width = hints.min_width = hints.max_width = dest_rect->width;
  hints.height = hints.min_height = hints.max_height = dest_rect->height;
  XSetWMNormalHints(x, window, &hints);
  XStoreName(x, window, "Vistamark");
  XSelectInput(x, window, StructureNotifyMask);
  XMapWindow(x, window);
  pendingWindow = window;
  return static_cast<DISPMANX_ELEMENT_HANDLE_T>(window);
}

int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T) {
  if (pendingWindow != 0 && xDisplay != nullptr) {
    waitUntilMapped(xDisplay, pendingWindow);
    XSync(xDisplay, False);
  }
  pendingWindow = 0;
  return 0;
}

namespace display_host {

bool offScreen() {
  const char* platform = std::getenv("EGL_PLATFORM");
  return platform != nullptr && std::strcmp(platform, "surfaceless") == 0;
}

EGLint surfaceType() { return offScreen() ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT; }

EGLSurface createSurface(EGLDisplay display, EGLConfig config, const EGL_DISPMANX_WINDOW_T* window) {
  if (window->element == 0) return EGL_NO_SURFACE;
  if (offScreen()) {
    const EGLint size[] = {EGL_WIDTH, window->width, EGL_HEIGHT, window->height, EGL_NONE};
    return eglCreatePbufferSurface(display, config, size);
  }
  return eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window->element), nullptr);
}

}  // namespace display_host
