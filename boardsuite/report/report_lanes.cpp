// report.svg's bands: the phases and the stages, labelled where the label fits, and one
// lane per throttling flag that was set, with its stretches, then one per class of the
// kernel's lines, a mark at each tenth of a second that had some.
#include "report/report_picture.h"

#include "judge/cooling.h"

namespace boardsuite::report_picture {

// Draws one block of a row with the first label that fits, so labels must come longest first.
// Where none fits, the block stays blank.
void ReportPicture::band(SvgWriter& svg, double from, double to, double top, const std::vector<std::string>& labels,
          int shade) const {
  const double left = x(from), right = x(to);
  // Also drops a span whose end is not after its start, whose width would be zero or negative.
  if (right - left < 1) return;
  svg.rect(left, top, right - left, kBandHeight, shade % 2 == 0 ? "#d9d9d9" : "#ececec");
  for (const std::string& label : labels) {
    if (textWidth(label, 10) + 4 >= right - left) continue;
    svg.text((left + right) / 2, top + 12, label, "middle", 10, kInk);
    break;
  }
}

void ReportPicture::bands(SvgWriter& svg) const {
  const Phases& phases = report_.phases;
  svg.text(kLeft - 6, bandsTop_ + 12, "phase", "end", 10, kInk);
  // Counted only for phases handed to band, so neighbours alternate in grey even when there was no
  // idle phase.
  int shade = 0;
  if (phases.idleStart && phases.idleEnd) band(svg, *phases.idleStart, *phases.idleEnd, bandsTop_, {"idle"}, shade++);
  band(svg, phases.loadStart, phases.loadEnd, bandsTop_, {"load"}, shade++);
  if (phases.cooldownEnd) band(svg, phases.loadEnd, *phases.cooldownEnd, bandsTop_, {"cool-down", "cool"}, shade++);
  const double stagesTop = bandsTop_ + kBandHeight + 2;
  svg.text(kLeft - 6, stagesTop + 12, "stage", "end", 10, kInk);
  const std::vector<StageSpan> spans = stageSpans(report_.verdict.copies);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string count = std::to_string(i + 1) + "/" + std::to_string(spans.size());
    // From fullest to shortest: the name with its count, the name, then the count, such as "2/5".
    // A single stage drops the first, since "1/1" beside its name tells nothing.
    std::vector<std::string> labels = {spans[i].stage + " (" + count + ")", spans[i].stage, count};
    if (spans.size() == 1) labels.erase(labels.begin());
    band(svg, spans[i].from, spans[i].to, stagesTop, labels, static_cast<int>(i));
  }
  // Flag lanes come first from lanesTop_, and the kernel's lanes continue the same row numbering
  // after them. A stretch is at least one pixel wide, so a brief one still shows, where band would
  // leave it out.
  for (std::size_t i = 0; i < flags_.size(); ++i) {
    const double top = lanesTop_ + static_cast<double>(i) * (kLaneHeight + 2);
    svg.text(kLeft - 6, top + 8, flags_[i].style->name, "end", 9, kInk);
    svg.rect(kLeft, top, kRight - kLeft, kLaneHeight, "#f0f0f0");
    for (const Stretch& stretch : flags_[i].stretches)
      svg.rect(x(stretch.from), top, std::max(1.0, x(stretch.to) - x(stretch.from)), kLaneHeight,
               flags_[i].style->colour);
  }
  for (std::size_t i = 0; i < kernelLanes_.size(); ++i) {
    const double top = lanesTop_ + static_cast<double>(flags_.size() + i) * (kLaneHeight + 2);
    svg.text(kLeft - 6, top + 8, kernel_log::className(kernelLanes_[i]), "end", 9, kKernelColour);
    svg.rect(kLeft, top, kRight - kLeft, kLaneHeight, "#f0f0f0");
    // The key counts tenths of a second: 123 covers 12.3 to 12.4 s. The mark looks the same
    // however many lines fell in that tenth, and its least width of 1.5 pixels keeps it visible on
    // a long run.
    for (const auto& [tenth, lines] : report_.record.kernel.of(kernelLanes_[i]).byTenth) {
      const double from = x(static_cast<double>(tenth) / 10);
      svg.rect(from, top, std::max(1.5, x(static_cast<double>(tenth + 1) / 10) - from), kLaneHeight, kKernelColour);
    }
  }
}

}  // namespace boardsuite::report_picture
