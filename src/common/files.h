#pragma once
// Whole-file reads and writes with the errors a person can act on.
#include <filesystem>
#include <functional>
#include <string>

#include "common/json_text.h"

namespace tervane::common {

namespace fs = std::filesystem;

// A path's name as UTF-8 and back, whatever the system's narrow code page is.
std::string utf8_name(const fs::path& path);
fs::path utf8_path(std::string_view utf8);

// Throws std::runtime_error naming the file.
std::string read_file(const fs::path& path);
// UTF-8 text without a leading byte-order mark.
std::string read_text(const fs::path& path);
std::string strip_bom(std::string text);
// UTF-8 JSON with or without a byte-order mark; throws with the parser's message.
Json read_json_file(const fs::path& path);
// Replaces the file's content (written beside it, then renamed into place); `antes_de_trocar`
// gets the written copy before it takes the file's place.
void write_file(const fs::path& path, std::string_view content,
                const std::function<void(const fs::path&)>& antes_de_trocar = {});

}  // namespace tervane::common
