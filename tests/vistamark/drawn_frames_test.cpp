// Frames drawn off screen for real and read back from the surface: what each drawing
// mode shows, told apart by colours that only one kind of object has.
#include "display_context.h"
#include "run_settings.h"
#include "scene_drawing.h"
#include "scene_state.h"
#include "test_schedule.h"
#include "texture_files.h"
#include "vistamark_fixtures.h"

#include "cpuidc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vistamark;

constexpr int kWide = 256;
constexpr int kHigh = 144;
// Where the sweep brings the scene near the viewer, so its objects are large.
constexpr float kNearDepth = -6.0f;

struct Rgb {
  int r, g, b;
  auto operator<=>(const Rgb&) const = default;
};

std::set<Rgb> coloursOfPicture(const std::string& name) {
  std::ifstream in(std::string(VISTAMARK_TEXTURE_DIR) + "/" + name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::set<Rgb> colours;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    colours.insert({static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]),
                    static_cast<unsigned char>(bytes[i + 2])});
  return colours;
}

// The lit tunnel: orange walls, blue ceiling, green floor, each with one channel at
// nothing and one full; light cannot give any channel it lacks.
bool tunnelColour(const Rgb& c) {
  const bool walls = c.r >= 250 && c.b == 0 && c.g >= 60 && c.g <= 230;
  const bool ceiling = c.r == 0 && c.b >= 250 && c.g >= 60 && c.g <= 230;
  const bool floor = c.r == 0 && c.b == 0 && c.g >= 100;
  return walls || ceiling || floor;
}

class Frame {
 public:
  explicit Frame(std::vector<unsigned char> rgba) : rgba_(std::move(rgba)) {}
  Rgb at(int i) const { return {rgba_[4 * i], rgba_[4 * i + 1], rgba_[4 * i + 2]}; }
  int pixels() const { return static_cast<int>(rgba_.size() / 4); }
  template <typename Test>
  double share(Test test) const {
    int found = 0;
    for (int i = 0; i < pixels(); ++i) found += test(at(i)) ? 1 : 0;
    return static_cast<double>(found) / pixels();
  }
  double shareOf(const std::set<Rgb>& colours) const {
    return share([&](const Rgb& c) { return colours.count(c) != 0; });
  }

 private:
  std::vector<unsigned char> rgba_;
};

bool near(const Rgb& c, const Rgb& want, int by = 2) {
  return std::abs(c.r - want.r) <= by && std::abs(c.g - want.g) <= by && std::abs(c.b - want.b) <= by;
}

const Rgb kClear{179, 255, 255};

class DrawnFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    resetVistamark();
    pixWide = kWide;
    pixHigh = kHigh;
    textureSize = kTextureBytes;
    textureDim = kTextureDim;
    state = &record;
    record = CUBE_STATE_T{};
    bcm_host_init();
    init(state);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(VISTAMARK_TEXTURE_DIR);
    loaded = loadTextures(&record.texture1, &record.texture2, &record.texture3) == 0;
    std::filesystem::current_path(previous);
    if (loaded) createTextures(state);
    update_model(state);
  }
  static void TearDownTestSuite() {
    if (loaded) exit_func();
  }
  void SetUp() override { ASSERT_TRUE(loaded) << "texture pictures in " << VISTAMARK_TEXTURE_DIR; }

  // A frame of the given test of the benchmark (0-based) with the scene near the viewer,
  // read back after the drawing.
  static Frame drawn(int test) {
    resetSceneState();
    seedCubes();
    gi = kNearDepth;
    testCount = test;
    applySchedule();
    drawFrame(state);
    return readBack();
  }
  static Frame readBack() {
    glFinish();
    std::vector<unsigned char> rgba(4 * kWide * kHigh);
    glReadPixels(0, 0, kWide, kHigh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return Frame(std::move(rgba));
  }

  static inline CUBE_STATE_T record{};
  static inline bool loaded = false;
};

TEST_F(DrawnFrames, ContextHasTheChosenSizeAndThreeTextures) {
  EXPECT_EQ(record.screen_width, static_cast<unsigned>(kWide));
  EXPECT_EQ(record.screen_height, static_cast<unsigned>(kHigh));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWide);
  EXPECT_EQ(viewport[3], kHigh);
  EXPECT_NE(record.tex[0], 0u);
  EXPECT_NE(record.tex[0], record.tex[1]);
  EXPECT_NE(record.tex[1], record.tex[2]);
  EXPECT_NE(record.tex[0], record.tex[2]);
  EXPECT_EQ(record.tex[3], 0u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), record.tex[2]);
}

TEST_F(DrawnFrames, FixedStateHasTheFrustumOfTheWindowsRatioAndThePointLight) {
  // 256 x 144 has the default window's ratio, 1.7778: x from -ratio to ratio at the near
  // plane 1, y from -1 to 1, far plane 50.
  GLfloat projection[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_NEAR(projection[0], 1 / 1.7778f, 1e-4);
  EXPECT_FLOAT_EQ(projection[5], 1.0f);
  EXPECT_FLOAT_EQ(projection[10], -51.0f / 49);
  EXPECT_FLOAT_EQ(projection[14], -100.0f / 49);
  GLfloat light[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, light);
  EXPECT_EQ(std::vector<GLfloat>(light, light + 4), (std::vector<GLfloat>{4, 0, 0, 1}));
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_COLOR_MATERIAL) && glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DITHER) || glIsEnabled(GL_NORMAL_ARRAY) || glIsEnabled(GL_TEXTURE_2D));
  // No depth buffer was asked for, and none is given.
  GLint depthBits = -1;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_EQ(depthBits, 0);
}

TEST_F(DrawnFrames, WireFrameIsMostlyBackgroundWithTheFlyersLineColours) {
  const Frame frame = drawn(0);
  EXPECT_GT(frame.share([](const Rgb& c) { return near(c, kClear); }), 0.7);
  // Black, red and blue lines (purple lit differs by distance to the light).
  EXPECT_GT(frame.share([](const Rgb& c) { return c.r < 40 && c.g < 40 && c.b < 40; }), 0);
  EXPECT_GT(frame.share([](const Rgb& c) { return c.r > 200 && c.g < 40 && c.b < 40; }), 0);
  EXPECT_GT(frame.share([](const Rgb& c) { return c.r < 40 && c.g < 40 && c.b > 200; }), 0);
  EXPECT_EQ(frame.share(tunnelColour), 0);
}

TEST_F(DrawnFrames, ShadedFillsTheObjectsWithoutTunnel) {
  const Frame wire = drawn(0);
  const Frame shaded = drawn(1);
  const auto background = [](const Rgb& c) { return near(c, kClear); };
  EXPECT_LT(shaded.share(background), wire.share(background));
  EXPECT_GT(shaded.share(background), 0.2);
  EXPECT_EQ(shaded.share(tunnelColour), 0);
}

TEST_F(DrawnFrames, ShadedPlusAndTexturedShowTheTunnel) {
  EXPECT_GT(drawn(2).share(tunnelColour), 0.05);
  EXPECT_GT(drawn(3).share(tunnelColour), 0.05);
}

TEST_F(DrawnFrames, TexturedShowsThePicturesOwnColoursUnlit) {
  const std::set<Rgb> cubes = coloursOfPicture("raspi.raw");
  std::set<Rgb> flyers = coloursOfPicture("opengl.raw");
  flyers.merge(coloursOfPicture("benchmk.raw"));
  const Frame textured = drawn(3);
  const Frame shaded = drawn(2);
  // The exact texel colours: the light changes none of them.
  EXPECT_GT(textured.shareOf(cubes), 0.001) << textured.shareOf(cubes);
  EXPECT_GT(textured.shareOf(flyers), 0.01) << textured.shareOf(flyers);
  EXPECT_EQ(shaded.shareOf(cubes), 0);
  EXPECT_EQ(shaded.shareOf(flyers), 0);
}

TEST_F(DrawnFrames, AWholeFrameCountsItselfAndIsShownOnTheSurface) {
  resetSceneState();
  seedCubes();
  testCount = 0;
  frameCount = 0;
  maxTime = 1000;
  cpuidc::start_time();
  drawScene(state);
  EXPECT_EQ(frameCount, 1);
  EXPECT_EQ(mRotateAngle, 2.0f);
  EXPECT_EQ(dowire, 1);
  // Off screen the surface is a single buffer: the shown frame stays readable.
  EXPECT_GT(readBack().share([](const Rgb& c) { return near(c, kClear); }), 0.7);
}

}  // namespace
