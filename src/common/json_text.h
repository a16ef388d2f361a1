#pragma once
// JSON in the text forms the stored files and the peers expect.
#include <stdexcept>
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

// Deeper nesting than this is refused before anything recursive (the parser's value tree,
// copies, dumps) touches the text: no settings file or bank answer nests beyond a few levels.
inline constexpr int PROFUNDIDADE_MAX = 64;

// What json_parse throws: the parser's message, without the text it quotes. Callers add the
// file or the request the text came from.
class ErroJson : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses text; throws ErroJson.
Json json_parse(std::string_view text);

}  // namespace tervane::common
