/*
 * Holds the constant arrays that drawCube, drawFlyer and drawSquare point OpenGL at, with
 * stripOfSide choosing among the tunnel strips. Cube and flyer arrays are read in step: corner n
 * takes entry n of the vertices, normals and texture coordinates, so a change of order in one must
 * be made in the others.
 */
#include "scene_geometry.h"

namespace vistamark {

namespace {

constexpr float h = 0.7f;
constexpr float w = 0.020833f;
constexpr float floorDepth = 0.0625f;

}  // namespace

// Each face has its own four vertices: front, back, top, bottom, right, left.
const float vertices[kCubeVertices * 3] = {
    -h, h,  h,  h,  h,  h,  h,  -h, h,  -h, -h, h,   // front
    h,  h,  -h, -h, h,  -h, -h, -h, -h, h,  -h, -h,  // back
    -h, h,  -h, h,  h,  -h, h,  h,  h,  -h, h,  h,   // top
    -h, -h, h,  h,  -h, h,  h,  -h, -h, -h, -h, -h,  // bottom
    h,  h,  h,  h,  h,  -h, h,  -h, -h, h,  -h, h,   // right
    -h, h,  -h, -h, h,  h,  -h, -h, h,  -h, -h, -h,  // left
};

// A corner's normal is that of its face, which is why the faces cannot share the cube's 8 corners.
const float normals[kCubeVertices * 3] = {
    0,  0,  1,  0,  0,  1,  0,  0,  1,  0,  0,  1,   //
    0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1,  //
    0,  1,  0,  0,  1,  0,  0,  1,  0,  0,  1,  0,   //
    0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,   //
    1,  0,  0,  1,  0,  0,  1,  0,  0,  1,  0,  0,   //
    -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,   //
};

// Each face shows the whole picture, with its corners in the order of the vertices.
const float textureCubes[kCubeVertices * 2] = {
    1, 0, 1, 1, 0, 1, 0, 0,  //
    1, 0, 1, 1, 0, 1, 0, 0,  //
    1, 0, 1, 1, 0, 1, 0, 0,  //
    1, 0, 1, 1, 0, 1, 0, 0,  //
    1, 0, 1, 1, 0, 1, 0, 0,  //
    1, 0, 1, 1, 0, 1, 0, 0,  //
};

// Two triangles a face.
const signed char indices[kCubeIndices] = {
    0,  1,  2,  2,  3,  0,   //
    4,  5,  6,  6,  7,  4,   //
    8,  9,  10, 10, 11, 8,   //
    12, 13, 14, 14, 15, 12,  //
    16, 17, 18, 18, 19, 16,  //
    20, 21, 22, 22, 23, 20,  //
};

// The corners run clockwise seen from the front, like the cube's faces seen from outside, to agree
// with GL_CW in the drawing.
const float flyer[4 * 3] = {-0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, -0.15f, 0.15f, -0.15f, -0.15f, 0.15f};
const float normalsf[4 * 3] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float textureCoords[4 * 2] = {1, 0, 1, 1, 0, 1, 0, 0};
const signed char indicesf[kFlyerIndices] = {0, 1, 2, 2, 3, 0};

const float vertsq1[4 * 3] = {2, 1, -w, 2, -1, -w, 2, -1, w, 2, 1, w};
const float vertsq2[4 * 3] = {-2, 1, -w, -2, -1, -w, -2, -1, w, -2, 1, w};
const float vertsq3[4 * 3] = {2, 1, -w, -2, 1, -w, -2, 1, w, 2, 1, w};
// The floor strips are as deep as their spacing, so the floor is continuous.
const float vertsq4[4 * 3] = {2,  -1, -floorDepth, -2, -1, -floorDepth,
                              -2, -1, floorDepth,  2,  -1, floorDepth};
const signed char indsq1[kStripIndices] = {0, 1, 2, 0, 2, 3};

// Any side other than 1 to 3 gives the floor.
const float* stripOfSide(int side) {
  switch (side) {
    case 1: return vertsq1;
    case 2: return vertsq2;
    case 3: return vertsq3;
    default: return vertsq4;
  }
}

}  // namespace vistamark
