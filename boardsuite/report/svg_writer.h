// A small SVG writer: the few elements the report draws, with numbers in fixed decimals
// and text escaped, so that the file is well-formed whatever the labels hold.
#pragma once

#include <string>
#include <vector>

namespace boardsuite {

class SvgWriter {
 public:
  SvgWriter(int width, int height);

  void rect(double x, double y, double width, double height, const std::string& fill, double opacity = 1);
  void line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1,
            const std::string& dash = "");
  // points: "x,y x,y ..." as points() builds them.
  void polyline(const std::string& points, const std::string& stroke, double width = 1.5,
                const std::string& dash = "");
  // A filled shape without an outline (a band between two lines).
  void polygon(const std::string& points, const std::string& fill, double opacity = 1);
  void circle(double x, double y, double radius, const std::string& fill, const std::string& stroke = "");
  void text(double x, double y, const std::string& text, const std::string& anchor = "start", int size = 12,
            const std::string& fill = "#222", double rotate = 0);

  // One line of text in pieces of their own colour, set one after the other.
  struct Span {
    std::string text;
    std::string fill;
  };
  void spans(double x, double y, const std::vector<Span>& pieces, const std::string& anchor = "start", int size = 12);

  // The finished document.
  std::string finish() const;

  static std::string escaped(const std::string& text);
  static std::string number(double value);

 private:
  std::string body_;
  int width_;
  int height_;
};

// Builds a polyline's points one at a time. Where more points fall in one pixel column
// than it can show apart, only the first, the lowest, the highest and the last of them
// are kept, in their order: the line looks the same at a size any viewer opens, however
// long the session.
class Points {
 public:
  void add(double x, double y);
  // "x,y x,y ..."
  std::string text() const;
  bool empty() const { return points_.empty(); }

 private:
  struct Point {
    double x, y;
  };
  std::vector<Point> points_;
};

}  // namespace boardsuite
