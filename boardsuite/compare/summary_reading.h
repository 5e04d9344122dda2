// What compare's readers of summary.json share: each field read as the kind it must be,
// and a field of another kind, or a figure no session can have, thrown as Damaged with
// the field's path named, so that the session is left out with the reason and never
// read on half-trusted.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

namespace boardsuite::summary_reading {

using nlohmann::json;

// Piece after piece: GCC 12 misjudges chains of string + string as overlapping copies.
inline std::string joined(std::initializer_list<std::string> pieces) {
  std::string text;
  for (const std::string& piece : pieces) text.append(piece);
  return text;
}

// A summary.json that holds a field of the wrong kind, or a figure no session can have:
// the session is left out with the field named.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline const char* kindOf(const json& value) {
  if (value.is_object()) return "an object";
  if (value.is_array()) return "a list";
  if (value.is_string()) return "text";
  if (value.is_boolean()) return "true or false";
  return value.is_number() ? "a number" : "null";
}

// The member of the object (given as where, its path for the message), of the kind the
// check accepts; a missing or null member is none.
template <class Check>
const json* member(const json& object, const std::string& where, const char* key, const char* wanted, Check check) {
  const auto at = object.find(key);
  if (at == object.end() || at->is_null()) return nullptr;
  if (!check(*at)) {
    const std::string name = where.empty() ? std::string(key) : where + "." + key;
    throw Damaged(joined({"summary.json's ", name, " is ", kindOf(*at), ", not ", wanted}));
  }
  return &*at;
}

inline std::optional<double> number(const json& object, const std::string& where, const char* key) {
  const json* value = member(object, where, key, "a number", [](const json& v) { return v.is_number(); });
  if (value == nullptr) return std::nullopt;
  return value->get<double>();
}

inline std::string textOf(const json& object, const std::string& where, const char* key) {
  const json* value = member(object, where, key, "text", [](const json& v) { return v.is_string(); });
  return value == nullptr ? std::string() : value->get<std::string>();
}

inline bool flag(const json& object, const std::string& where, const char* key) {
  const json* value = member(object, where, key, "true or false", [](const json& v) { return v.is_boolean(); });
  return value != nullptr && value->get<bool>();
}

inline const json& objectOf(const json& object, const std::string& where, const char* key) {
  static const json none = json::object();
  const json* value = member(object, where, key, "an object", [](const json& v) { return v.is_object(); });
  return value == nullptr ? none : *value;
}

inline const json& listOf(const json& object, const std::string& where, const char* key) {
  static const json none = json::array();
  const json* value = member(object, where, key, "a list", [](const json& v) { return v.is_array(); });
  return value == nullptr ? none : *value;
}

// The list's items, each an object.
template <class Visit>
void eachObject(const json& list, const std::string& where, Visit visit) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string item = joined({where, "[", std::to_string(i), "]"});
    if (!list[i].is_object()) throw Damaged(joined({"summary.json's ", item, " is ", kindOf(list[i]), ", not an object"}));
    visit(list[i], item);
  }
}

// A figure as given, however large.
inline std::string figureText(double value) {
  char figure[40];
  std::snprintf(figure, sizeof figure, "%g", value);
  return figure;
}

}  // namespace boardsuite::summary_reading
