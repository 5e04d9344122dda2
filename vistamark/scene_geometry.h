// The shapes of the scene: the cube, the flyer square and the four tunnel strips, as the
// vertex, normal, texture-coordinate and index arrays handed to the graphics library.
#pragma once

namespace vistamark {

inline constexpr int kCubeVertices = 24;
inline constexpr int kCubeIndices = 36;
inline constexpr int kFlyerIndices = 6;
inline constexpr int kStripIndices = 6;

extern const float vertices[kCubeVertices * 3];
extern const float normals[kCubeVertices * 3];
extern const float textureCubes[kCubeVertices * 2];
extern const signed char indices[kCubeIndices];

extern const float flyer[4 * 3];
extern const float normalsf[4 * 3];
extern const float textureCoords[4 * 2];
extern const signed char indicesf[kFlyerIndices];

extern const float vertsq1[4 * 3];
extern const float vertsq2[4 * 3];
extern const float vertsq3[4 * 3];
extern const float vertsq4[4 * 3];
extern const signed char indsq1[kStripIndices];

// The strip of a tunnel side, 1 (right wall) to 4 (floor).
const float* stripOfSide(int side);

}  // namespace vistamark
