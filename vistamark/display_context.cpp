/*
 * Opens the drawing surface through EGL and Dispmanx, sets the OpenGL ES state that stays the same
 * for the run, uploads the textures and takes it all down again. init must come first, because GL
 * calls need the context it makes current; createTextures follows once the record's texture
 * buffers are loaded, and exit_func comes last. init and createTextures work on the record they
 * are given, while exit_func uses the global state, so both must mean the same record.
 */
#include "display_context.h"

#include "run_settings.h"
#include "scene_geometry.h"
#include "scene_motion.h"

#include <cstdio>
#include <initializer_list>
#include <errno.h>
#include <cstdlib>

namespace vistamark {

CUBE_STATE_T* state = nullptr;
// Its address goes to createSurface, and static storage keeps that address valid after init
// returns.
EGL_DISPMANX_WINDOW_T nativewindow{};

namespace {

// A failed set-up step: said with its condition and place, then an abnormal end,
// whatever the build type.
void check(bool passed, const char* condition, int line) {
  if (passed) return;
  // abort need not flush stdio, so console text still waiting is written out first.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: VistamarkR:%d: init: Assertion `%s' failed.\n", program_invocation_short_name, line,
               condition);
  std::abort();
}

const GLfloat ambientLight[] = {0.2f, 0.2f, 0.2f, 1.0f};
const GLfloat diffuseLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
// The last value, 1, makes this a light at a point and not a direction.
const GLfloat position[] = {4.0f, 0.0f, 0.0f, 1.0f};

// Pairs of name and value, closed by EGL_NONE. Not const, because attributeList replaces the value
// at index 9; a pair added before EGL_SURFACE_TYPE would shift that index.
EGLint attribute_list[] = {EGL_RED_SIZE,  8, EGL_GREEN_SIZE,    8,
                           EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE,    8,
                           EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_NONE};

void setFixedState(const CUBE_STATE_T* record) {
  glDisable(GL_DITHER);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glViewport(0, 0, static_cast<GLsizei>(record->screen_width), static_cast<GLsizei>(record->screen_height));
  // Widening the view by the ratio keeps shapes undistorted: 1280 / 720 gives -1.78 to 1.78 across
  // against -1 to 1 upwards. With the near plane at 1 the view is 90 degrees high.
  const float ratio = static_cast<float>(record->screen_width) / static_cast<float>(record->screen_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-ratio, ratio, -1.0f, 1.0f, 1.0f, 50.0f);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambientLight);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuseLight);
  // GL transforms the position by the modelview matrix of this moment, still the identity in a new
  // context, so the light stays fixed to the viewer while the scene moves.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  // With lighting on, colours set by glColor would have no effect without this.
  glEnable(GL_COLOR_MATERIAL);
  // Leaves the modelview matrix selected, so later transformations do not change the projection.
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

const EGLint* attributeList() {
  attribute_list[9] = display_host::surfaceType();
  return attribute_list;
}

void init(CUBE_STATE_T* record) {
  record->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  check(record->display != EGL_NO_DISPLAY, "state->display!=((EGLDisplay)0)", __LINE__);

  EGLBoolean result = eglInitialize(record->display, nullptr, nullptr);
  check(result != EGL_FALSE, "((EGLBoolean)0) != result", __LINE__);

  EGLConfig config = nullptr;
  EGLint num_config = 0;
  result = eglChooseConfig(record->display, attributeList(), &config, 1, &num_config);
  check(result != EGL_FALSE, "((EGLBoolean)0) != result", __LINE__);

  record->context = eglCreateContext(record->display, config, EGL_NO_CONTEXT, nullptr);
  check(record->context != EGL_NO_CONTEXT, "state->context!=((EGLContext)0)", __LINE__);

  // Just the success counts here, as the sizes it fills in are replaced below.
  const std::int32_t success = graphics_get_display_size(0, &record->screen_width, &record->screen_height);
  check(success >= 0, "success >= 0", __LINE__);
  // The chosen size, whatever the display's, at its top-left corner.
  record->screen_width = static_cast<std::uint32_t>(pixWide);
  record->screen_height = static_cast<std::uint32_t>(pixHigh);

  const auto width = static_cast<std::int32_t>(record->screen_width);
  const auto height = static_cast<std::int32_t>(record->screen_height);
  const VC_RECT_T dst_rect{0, 0, width, height};
  // 16.16 fixed point; sizes of 32768 pixels or more do not fit and wrap.
  const VC_RECT_T src_rect{0, 0, static_cast<std::int32_t>(record->screen_width << 16),
                           static_cast<std::int32_t>(record->screen_height << 16)};
  const DISPMANX_DISPLAY_HANDLE_T dispman_display = vc_dispmanx_display_open(0);
  // Changes between start and submit take effect together, and the synchronous submit waits for
  // them, so the element is in place before the surface is created on it.
  const DISPMANX_UPDATE_HANDLE_T dispman_update = vc_dispmanx_update_start(0);
  nativewindow.element = vc_dispmanx_element_add(dispman_update, dispman_display, 0, &dst_rect, 0, &src_rect, 0,
                                                 nullptr, nullptr, 0);
  nativewindow.width = width;
  nativewindow.height = height;
  vc_dispmanx_update_submit_sync(dispman_update);

  record->surface = display_host::createSurface(record->display, config, &nativewindow);
  check(record->surface != EGL_NO_SURFACE, "state->surface != ((EGLSurface)0)", __LINE__);

  // Must precede setFixedState, whose GL calls act on the current context.
  result = eglMakeCurrent(record->display, record->surface, record->surface, record->context);
  check(result != EGL_FALSE, "((EGLBoolean)0) != result", __LINE__);

  seedCubes();
  setFixedState(record);
}

void createTextures(CUBE_STATE_T* record) {
  glGenTextures(3, record->tex);
  unsigned char* const buffers[3] = {record->texture1, record->texture2, record->texture3};
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, record->tex[i]);
    // GL copies the pixels, so the buffers stay the record's to free. Rows are read at GL's
    // default 4-byte alignment, so textureDim * 3 must be a multiple of 4.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureDim, textureDim, 0, GL_RGB, GL_UNSIGNED_BYTE, buffers[i]);
    // The default filter expects mipmaps; with level 0 alone the texture would be incomplete and
    // not applied.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_NEAREST));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_NEAREST));
  }
  // GL keeps the pointer and reads the array when drawing, so textureCubes must stay in place.
  glTexCoordPointer(2, GL_FLOAT, 0, textureCubes);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Shows a cleared screen, then releases the context before destroying it and the surface, since
// EGL puts off destroying what is still current. The display must be terminated last, as the calls
// before it need it.
void exit_func() {
  glClear(GL_COLOR_BUFFER_BIT);
  eglSwapBuffers(state->display, state->surface);
  eglMakeCurrent(state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(state->display, state->surface);
  eglDestroyContext(state->display, state->context);
  eglTerminate(state->display);
  for (unsigned char** buffer : {&state->texture1, &state->texture2, &state->texture3}) {
    // free accepts null, so buffers that were not loaded are no special case.
    std::free(*buffer);
    *buffer = nullptr;
  }
}

}  // namespace vistamark
