/*
 * Checks SvgWriter's escaping of text and its number format: one decimal, with infinities and NaN
 * written as 0.0.
 */
#include "svg_writer.h"

#include <gtest/gtest.h>
#include <limits>

using boardsuite::SvgWriter;

TEST(SvgWriter, TextIsEscapedAndControlCharactersDropped) {
  EXPECT_EQ(SvgWriter::escaped("a<b & \"c\" 'd'>\x01"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  SvgWriter svg(100, 50);
  svg.text(1, 2, "L<1>");
  const std::string document = svg.finish();
  EXPECT_NE(document.find(">L&lt;1&gt;</text>"), std::string::npos) << document;
  // The closing tag and its newline are 7 characters, so nothing may follow them.
  EXPECT_EQ(document.rfind("</svg>\n"), document.size() - 7);
}

TEST(SvgWriter, NumbersStayFiniteAndShort) {
  EXPECT_EQ(SvgWriter::number(12.345), "12.3");
  EXPECT_EQ(SvgWriter::number(1.0 / 0.0), "0.0");
  EXPECT_EQ(SvgWriter::number(std::numeric_limits<double>::quiet_NaN()), "0.0");
}
