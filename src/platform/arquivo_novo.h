#pragma once
// A file made afresh, never opened through whatever already stands at its name: the folder
// may be writable by other accounts, and a planted link must not redirect the write.
// Linux: O_CREAT | O_EXCL; Windows: CREATE_NEW (the C runtime ignores fopen's "x").
#include <filesystem>
#include <string_view>

namespace tervane::platform {

// Throws std::runtime_error with the reason when the name is taken or the write fails; a
// partly written file is removed.
void cria_arquivo_novo(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tervane::platform
