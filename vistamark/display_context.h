// The drawing surface and the fixed rendering state every frame relies on: a window of
// pixWide x pixHigh at the top-left corner of the screen (or off screen), an EGL surface
// and an OpenGL ES 1.x context on it, the projection, the light, and the textures.
#pragma once

#include "display_host.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstdint>

namespace vistamark {

struct CUBE_STATE_T {
  std::uint32_t screen_width;
  std::uint32_t screen_height;
  EGLDisplay display;
  EGLSurface surface;
  EGLContext context;
  GLuint tex[6];
  float rot_angle_x_inc;
  float rot_angle_y_inc;
  float rot_angle_z_inc;
  float rot_angle_x;
  float rot_angle_y;
  float rot_angle_z;
  float distance;
  unsigned char* texture1;
  unsigned char* texture2;
  unsigned char* texture3;
};

extern CUBE_STATE_T* state;
extern EGL_DISPMANX_WINDOW_T nativewindow;

// The configuration asked for: 8 bits each of red, green, blue and alpha, the surface
// type this display host draws on (a window, or off screen a pixel buffer), and neither
// depth nor stencil.
const EGLint* attributeList();

// Display, window, surface and context, then the fixed rendering state. A failed step
// ends the program abnormally with a diagnostic naming it.
void init(CUBE_STATE_T* record);

// The three texture objects from texture1 to texture3, and the cube texture coordinates.
void createTextures(CUBE_STATE_T* record);

// An empty last frame, then the context, surface and display taken down and the
// texture buffers released.
void exit_func();

}  // namespace vistamark
