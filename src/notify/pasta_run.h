#pragma once
// A private folder of one run under the temporary folder, for the charge sheets (payer data):
// owner-only, removed when the run ends. A run that dies leaves it behind with its lock file
// unheld; the next run that makes one removes it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/filelock.h"

namespace tervane::notify {

class PastaRun {
public:
    // `prefixo` names the program in the folder's name. Throws std::runtime_error when the
    // folder cannot be made.
    PastaRun(const std::filesystem::path& temp, std::string_view prefixo);
    ~PastaRun();
    PastaRun(const PastaRun&) = delete;
    PastaRun& operator=(const PastaRun&) = delete;

    const std::filesystem::path& caminho() const { return pasta_; }
    // The sheets stay for the user (dry runs, --keep): the folder is left and never swept.
    void manter();

private:
    std::filesystem::path pasta_, arquivo_trava_;
    std::optional<platform::FileLock> trava_;
    bool manter_ = false;
};

}  // namespace tervane::notify
