#pragma once
// JSON in the text forms the stored files and the peers expect.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tervane::common {

using Json = nlohmann::ordered_json;

enum class Ascii { escape, keep };

// One line, items separated by ", " and keys by ": ".
std::string json_compact(const Json& value, Ascii ascii = Ascii::escape);

// Two spaces per level, items separated by "," at line ends and keys by ": ".
std::string json_indent(const Json& value, Ascii ascii = Ascii::keep);

// Parses text; throws std::runtime_error with the parser's message.
Json json_parse(std::string_view text);

}  // namespace tervane::common
