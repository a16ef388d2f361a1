#pragma once
// Settings files and the rights on them. The service takes from a settings file nothing that
// names a library, host, CA or credential when an account less privileged than an administrator
// could have put it there; the tray agent, the panel and the command lines have no more rights
// than their user and take every file as it is.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::config {

// Turned on once by the service, before it reads any settings file.
void exigir_direitos(bool sim);

struct Configuracao {
    std::string texto;                    // the file's bytes
    std::vector<std::string> escritores;  // who else can change it, when this process checks
};

// Reads a settings file (throws like common::read_file); a refusal of an earlier read of the
// same file is forgotten.
Configuracao ler_configuracao(const std::filesystem::path& arquivo);
// The one line that says the service does not use `o_que` from the file, whom it names and the
// command that fixes it; kept, for the panel's status, until the file is read again.
std::string recusar(const std::filesystem::path& arquivo,
                    const std::vector<std::string>& escritores, std::string_view o_que);
// The standing refusal of a file, when there is one.
std::optional<std::string> recusa(const std::filesystem::path& arquivo);
// Every standing refusal, one line each.
std::vector<std::string> recusas();

// Replaces a settings file with the rights that leave it to the administrators, whatever the
// folder hands down (its temporary copy gets them before it takes the file's place).
void gravar_configuracao(const std::filesystem::path& arquivo, std::string_view texto);

}  // namespace tervane::config
