/*
 * Builds an SVG picture as text: each drawing call appends one element to body_, and finish()
 * wraps what has gathered there in the XML header, the root element and a white background. SVG
 * paints in document order, so the order of the calls decides what covers what. Coordinates pass
 * through number() and strings through escaped() on their way in; point lists are the exception,
 * built beforehand by Points, which thins out crowded pixel columns.
 */
#include "report/svg_writer.h"

#include "programs/result_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace boardsuite {

namespace {

// Piece after piece: GCC 12 misjudges chains of string + string as overlapping copies.
template <class... Parts>
void append(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

}  // namespace

SvgWriter::SvgWriter(int width, int height) : width_(width), height_(height) {}

std::string SvgWriter::number(double value) {
  // printf would spell these "nan" or "inf", which SVG cannot read as numbers; one such value is
  // drawn at 0 instead.
  if (!std::isfinite(value)) value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Both kinds of quote are replaced as well, so the result fits inside an attribute as well as
// between tags.
std::string SvgWriter::escaped(const std::string& text) {
  std::string out;
  // Bytes that are not UTF-8 would leave the document ill-formed.
  for (char c : validUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Line feeds are dropped here too, the tab alone is kept. The cast matters where char is
      // signed: the bytes of a multi-byte UTF-8 character would be negative and fail the
      // comparison.
      default:
        // Control characters have no place in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

void SvgWriter::rect(double x, double y, double width, double height, const std::string& fill, double opacity) {
  append(body_, "<rect x=\"", number(x), "\" y=\"", number(y), "\" width=\"", number(width), "\" height=\"",
         number(height), "\" fill=\"", escaped(fill), "\"");
  // Left out at 1 or more, since SVG fills are opaque by default.
  if (opacity < 1) append(body_, " fill-opacity=\"", number(opacity), "\"");
  body_ += "/>\n";
}

void SvgWriter::line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
                     const std::string& dash) {
  append(body_, "<line x1=\"", number(x1), "\" y1=\"", number(y1), "\" x2=\"", number(x2), "\" y2=\"", number(y2),
         "\" stroke=\"", escaped(stroke), "\" stroke-width=\"", number(width), "\"");
  if (!dash.empty()) append(body_, " stroke-dasharray=\"", escaped(dash), "\"");
  body_ += "/>\n";
}

// points goes in unescaped, so it has to be plain number pairs such as Points::text() returns.
void SvgWriter::polyline(const std::string& points, const std::string& stroke, double width, const std::string& dash) {
  append(body_, "<polyline fill=\"none\" stroke=\"", escaped(stroke), "\" stroke-width=\"", number(width), "\"");
  if (!dash.empty()) append(body_, " stroke-dasharray=\"", escaped(dash), "\"");
  append(body_, " stroke-linejoin=\"round\" points=\"", points, "\"/>\n");
}

void SvgWriter::polygon(const std::string& points, const std::string& fill, double opacity) {
  append(body_, "<polygon fill=\"", escaped(fill), "\"");
  if (opacity < 1) append(body_, " fill-opacity=\"", number(opacity), "\"");
  append(body_, " stroke=\"none\" points=\"", points, "\"/>\n");
}

void SvgWriter::circle(double x, double y, double radius, const std::string& fill, const std::string& stroke) {
  append(body_, "<circle cx=\"", number(x), "\" cy=\"", number(y), "\" r=\"", number(radius), "\" fill=\"",
         escaped(fill), "\"");
  if (!stroke.empty()) append(body_, " stroke=\"", escaped(stroke), "\" stroke-width=\"1\"");
  body_ += "/>\n";
}

void SvgWriter::text(double x, double y, const std::string& content, const std::string& anchor, int size,
                     const std::string& fill, double rotate) {
  append(body_, "<text x=\"", number(x), "\" y=\"", number(y), "\" font-size=\"", std::to_string(size),
         "\" text-anchor=\"", escaped(anchor), "\" fill=\"", escaped(fill), "\"");
  // Turns about the text's own x and y, so the anchor point stays where the caller put it.
  if (rotate != 0) append(body_, " transform=\"rotate(", number(rotate), " ", number(x), " ", number(y), ")\"");
  append(body_, ">", escaped(content), "</text>\n");
}

// xml:space="preserve" keeps the blanks at the edges of the pieces, which would otherwise collapse
// and push neighbouring words together.
void SvgWriter::spans(double x, double y, const std::vector<Span>& pieces, const std::string& anchor, int size) {
  append(body_, "<text x=\"", number(x), "\" y=\"", number(y), "\" font-size=\"", std::to_string(size),
         "\" text-anchor=\"", escaped(anchor), "\" xml:space=\"preserve\">");
  for (const Span& piece : pieces)
    append(body_, "<tspan fill=\"", escaped(piece.fill), "\">", escaped(piece.text), "</tspan>");
  body_ += "</text>\n";
}

// Leaves body_ untouched, so drawing may go on and finish() be called again. The viewBox equals
// the size, which makes one coordinate unit one pixel at natural size.
std::string SvgWriter::finish() const {
  const std::string w = std::to_string(width_);
  const std::string h = std::to_string(height_);
  std::string document;
  append(document, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", w,
         "\" height=\"", h, "\" viewBox=\"0 0 ", w, " ", h,
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
         body_, "</svg>\n");
  return document;
}

void Points::add(double x, double y) { points_.push_back({x, y}); }

std::string Points::text() const {
  std::string text;
  auto put = [&](const Point& point) {
    if (!text.empty()) text += ' ';
    append(text, SvgWriter::number(point.x), ",", SvgWriter::number(point.y));
  };
  for (std::size_t first = 0; first < points_.size();) {
    // The run of points in first's pixel column.
    const double column = std::floor(points_[first].x);
    std::size_t end = first + 1;
    while (end < points_.size() && std::floor(points_[end].x) == column) ++end;
    // Four points or fewer are already as short as the thinned form.
    if (end - first <= 4) {
      for (std::size_t i = first; i < end; ++i) put(points_[i]);
    } else {
      std::size_t lowest = first, highest = first;
      for (std::size_t i = first; i < end; ++i) {
        if (points_[i].y < points_[lowest].y) lowest = i;
        if (points_[i].y > points_[highest].y) highest = i;
      }
      // Taken in index order so that the line never runs backwards, which also puts equal indices
      // next to each other for the check below. With y values 5, 9, 1, 7, 6 in one column the
      // indices are 0, 1, 2, 4 and only the 7 goes; with 1, 2, 3, 4, 5 they are 0, 0, 4, 4 and two
      // points remain.
      std::size_t kept[] = {first, std::min(lowest, highest), std::max(lowest, highest), end - 1};
      for (std::size_t k = 0; k < 4; ++k)
        if (k == 0 || kept[k] != kept[k - 1]) put(points_[kept[k]]);
    }
    first = end;
  }
  return text;
}

}  // namespace boardsuite
