// compare's card columns: a card check's object in summary.json, read as warily as the
// rest of it, and its figures in the table, compare.csv and compare.svg. Sessions without
// a card check have none of it: the columns and the panel are there only where some
// session ran one.
#pragma once

#include "compare/compare.h"
#include "report/svg_writer.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// The session's card object, none where it ran no card check; summary_reading::Damaged
// where a field is of the wrong kind or holds what no card check can have.
std::optional<ComparedCard> readCard(const nlohmann::json& summary);

bool anyCard(const std::vector<ComparedSession>& sessions);

// The table's card columns, each followed by the two blanks between columns: their
// heading, one session's cells ("-" where not measured), the words under the table. Empty
// where no session has a card check.
std::string cardHeading(const std::vector<ComparedSession>& sessions);
std::string cardCells(const std::vector<ComparedSession>& sessions, const ComparedSession& s);
std::string cardNote(const std::vector<ComparedSession>& sessions);

// compare.csv's card columns, each led by its comma.
std::string cardCsvHeading(const std::vector<ComparedSession>& sessions);
std::string cardCsvCells(const std::vector<ComparedSession>& sessions, const ComparedSession& s);

// compare.svg's card panel: each figure's median per session, in the session's colour,
// against the A1 and A2 minima. Its height, 0 where no session measured a speed.
double cardPanelHeight(const std::vector<ComparedSession>& sessions);
void drawCardPanel(SvgWriter& svg, const std::vector<ComparedSession>& sessions, double top,
                   const char* (*colourOf)(std::size_t));

}  // namespace boardsuite
