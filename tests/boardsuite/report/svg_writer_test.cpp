#include "report/plot.h"
#include "report/svg_writer.h"

#include <gtest/gtest.h>
#include <limits>

using boardsuite::SvgWriter;

TEST(SvgWriter, TextIsEscapedAndControlCharactersDropped) {
  EXPECT_EQ(SvgWriter::escaped("a<b & \"c\" 'd'>\x01"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  SvgWriter svg(100, 50);
  svg.text(1, 2, "L<1>");
  const std::string document = svg.finish();
  EXPECT_NE(document.find(">L&lt;1&gt;</text>"), std::string::npos) << document;
  EXPECT_EQ(document.rfind("</svg>\n"), document.size() - 7);
}

TEST(SvgWriter, NumbersStayFiniteAndShort) {
  EXPECT_EQ(SvgWriter::number(12.345), "12.3");
  EXPECT_EQ(SvgWriter::number(1.0 / 0.0), "0.0");
  EXPECT_EQ(SvgWriter::number(std::numeric_limits<double>::quiet_NaN()), "0.0");
}

// A column that holds more points than it can show keeps its first, lowest, highest and
// last, in their order; columns of a few points keep them all.
TEST(SvgWriter, PointsAreThinnedToWhatAPixelColumnShows) {
  boardsuite::Points few;
  for (double x : {0.0, 0.5, 0.9, 1.2, 3.0}) few.add(x, x * 2);
  EXPECT_EQ(few.text(), "0.0,0.0 0.5,1.0 0.9,1.8 1.2,2.4 3.0,6.0");

  boardsuite::Points many;
  for (int i = 0; i < 10; ++i) many.add(5 + i / 10.0, i == 3 ? 9 : i == 7 ? -4 : 1);
  many.add(6.5, 2);
  EXPECT_EQ(many.text(), "5.0,1.0 5.3,9.0 5.7,-4.0 5.9,1.0 6.5,2.0");
}

// However far the scale reaches or however small its step, its ticks are few.
TEST(SvgWriter, TicksAreBounded) {
  namespace plot = boardsuite::plot;
  const plot::Scale tiny{0, 1, 0, 100, 1e-300};
  EXPECT_LE(tiny.ticks().size(), static_cast<std::size_t>(plot::kMostTicks) + 1);
  const plot::Scale stuck{1e300, 2e300, 0, 100, 1};
  EXPECT_EQ(stuck.ticks().size(), 1u) << "a step that changes nothing ends the run";
  EXPECT_LE(plot::timeScale(0, 1e8, 0, 100).ticks().size(), 11u);
  EXPECT_LE(plot::timeScale(-1e300, 1e300, 0, 100).ticks().size(), 11u);
  EXPECT_EQ(plot::clockText(1e300), "-");
  EXPECT_EQ(plot::clockText(-90), "-1:30");
}
