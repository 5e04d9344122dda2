/*
 * Draws and shows one frame with fixed-function OpenGL ES calls. drawScene has the schedule set
 * the scene switches, drawFrame draws cubes, flyers and tunnel in that order, spinAndShow swaps,
 * and the timing closes the frame. Values pass through globals: placeCube leaves a cube's position
 * and colour for drawCubes, and tunnel tells drawSquare which side to draw. Array pointers and
 * colour also stay set in the OpenGL context from one draw to the next, so the order of draws
 * matters.
 */
#include "scene_drawing.h"

#include "frame_bookkeeping.h"
#include "scene_geometry.h"
#include "scene_motion.h"
#include "scene_state.h"

#include <initializer_list>

namespace vistamark {

namespace {

GLenum mode() { return dowire == 1 ? GL_LINE_LOOP : GL_TRIANGLES; }

void textureStretch(const GLfloat* coordinates) {
  glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
  glEnable(GL_TEXTURE_2D);
  // The texture replaces the colour, so glColor4f does not show on textured faces.
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void drawCubes(const CUBE_STATE_T* record) {
  if (doTextures) textureStretch(textureCubes);
  int pair = 0;
  for (int c = 0; c < cubes; ++c) {
    placeCube(pair);
    // Draws the same cube kk times in one place, which multiplies the triangles without new
    // positions: 5 cubes x 15 x 12 triangles make the 900 of the smallest size.
    for (int k = 0; k < kk; ++k) {
      glLoadIdentity();
      glTranslatef(t1, t2, t3);
      glRotatef(mRotateAngle, 0, 1, 0);
      glColor4f(re, gr, bl, 1.0f);
      if (doTextures) glBindTexture(GL_TEXTURE_2D, record->tex[2]);
      drawCube();
    }
  }
  if (doTextures) glDisable(GL_TEXTURE_2D);
}

struct Colour {
  GLfloat r, g, b;
};

// One flyer of a group: where it sits, how fast and which way it spins, its colours
// and textures for the two passes.
struct FlyerLook {
  float x;  // in units of r (negative: of -r)
  float y;  // in units of q
  float depth;
  float spin;
  float axis;  // multiplies pass
  Colour wire;
  Colour shadedFirst;
  Colour shadedSecond;
  int textureFirst;
  int textureSecond;
};

constexpr Colour kPink{1.0f, 0.4f, 0.4f};
constexpr Colour kGreen{0.2f, 0.6f, 0.2f};
constexpr Colour kBlue{0.3f, 0.3f, 1.0f};
constexpr Colour kPaleBlue{0.5f, 0.5f, 1.0f};

constexpr FlyerLook kFlyers[4] = {
    {1.0f, 1.0f, 0, 5, 1, {0, 0, 0}, kPink, kGreen, 0, 1},
    {-1.0f, 1.0f, 1, 7, -1, {1, 0, 0}, kGreen, kPink, 1, 0},
    {0.5f, -0.5f, 2, 6, 1, {0, 0, 1}, kBlue, kPaleBlue, 0, 1},
    {-0.5f, -0.5f, 3, 8, -1, {0.5f, 0, 0.5f}, kBlue, kPaleBlue, 1, 0},
};

void drawFlyers(const CUBE_STATE_T* record) {
  const float q = 0.3f;
  const float r = -0.6f;
  float pass = 1.0f;
  if (doTextures) textureStretch(textureCoords);
  // j is 1, 5 and 9, so the groups lie at gi plus 0.33, 1.67 and 3. pass runs 1, -1, 1, which
  // turns the second group the other way and gives it the second shaded colours and textures.
  for (int j = 1; j <= 9; j += 4) {
    const float ic = static_cast<float>(j) / 3;
    glEnable(GL_COLOR_MATERIAL);
    for (const FlyerLook& look : kFlyers) {
      glLoadIdentity();
      glTranslatef(look.x * r, look.y * q, look.depth == 0 ? gi + ic : ic + look.depth + gi);
      glRotatef(look.spin * mRotateAngle, 0, 0, look.axis * pass);
      const Colour& colour = dowire == 1 ? look.wire : pass == 1.0f ? look.shadedFirst : look.shadedSecond;
      glColor4f(colour.r, colour.g, colour.b, 1.0f);
      if (doTextures) glBindTexture(GL_TEXTURE_2D, record->tex[pass == 1.0f ? look.textureFirst : look.textureSecond]);
      drawFlyer();
    }
    pass = pass == 1.0f ? -1.0f : 1.0f;
  }
  if (doTextures) glDisable(GL_TEXTURE_2D);
}

void drawTunnel() {
  int ii = 0;
  for (tunnel = 1; tunnel <= 4; ++tunnel) {
    for (int j = 1; j <= 16; ++j) {
      // dd runs from 0 to 1.875 in steps of 0.125 and the offsets are 2 apart, so the strips
      // follow one another evenly from gi + 3 to gi + 12.875.
      const float dd = static_cast<float>(j) / 8 - 0.125f;
      glEnable(GL_COLOR_MATERIAL);
      for (const int offset : {11, 9, 7, 5, 3}) {
        glLoadIdentity();
        glTranslatef(0, 0, (gi + static_cast<float>(offset)) + dd);
        setColor(tunnel, ii);
        drawSquare();
      }
      ii = ii == 0 ? 1 : 0;
    }
  }
}

}  // namespace

void update_model(CUBE_STATE_T*) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void drawFrame(const CUBE_STATE_T* record) {
  // Comes first because cubes, flyers and tunnel all take their depth from gi.
  sweepDepth();
  glClearColor(0.7f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  drawCubes(record);
  drawFlyers(record);
  if (doTunnel == 1) drawTunnel();
}

void spinAndShow(const CUBE_STATE_T* record) {
  spin();
  eglSwapBuffers(record->display, record->surface);
}

void drawScene(CUBE_STATE_T* record) {
  beginFrame();
  drawFrame(record);
  spinAndShow(record);
  endFrame();
}

void drawCube() {
  glFrontFace(GL_CW);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  // The indices are signed char but stay below 128, so they read the same as unsigned bytes.
  glDrawElements(mode(), kCubeIndices, GL_UNSIGNED_BYTE, indices);
}

void drawFlyer() {
  glFrontFace(GL_CW);
  glVertexPointer(3, GL_FLOAT, 0, flyer);
  glNormalPointer(GL_FLOAT, 0, normalsf);
  glDrawElements(mode(), kFlyerIndices, GL_UNSIGNED_BYTE, indicesf);
}

void drawSquare() {
  // Sets no normals: the four that drawFlyer handed over stay in force, so the flyers must be
  // drawn before the tunnel.
  glVertexPointer(3, GL_FLOAT, 0, stripOfSide(tunnel));
  glDrawElements(mode(), kStripIndices, GL_UNSIGNED_BYTE, indsq1);
}

void setColor(int side, int ii) {
  // Walls orange, ceiling blue, floor green; the second shade of each for ii set.
  static constexpr Colour kFirst[4] = {{1.0f, 0.4f, 0.0f}, {1.0f, 0.4f, 0.0f}, {0.0f, 0.4f, 1.0f}, {0.0f, 0.8f, 0.0f}};
  static constexpr Colour kSecond[4] = {{1.0f, 0.7f, 0.0f}, {1.0f, 0.7f, 0.0f}, {0.0f, 0.6f, 1.0f}, {0.0f, 0.6f, 0.0f}};
  // Sides 1 to 4 become index 0 to 3; the mask keeps any other side inside the arrays.
  const Colour& colour = (ii != 0 ? kSecond : kFirst)[(side - 1) & 3];
  glColor4f(colour.r, colour.g, colour.b, 1.0f);
}

}  // namespace vistamark
