#include "notify/segredos_smtp.h"

#include "notify/mime.h"

namespace tervane::notify::smtp {

std::vector<std::string> segredos_login(std::string_view usuario, std::string_view senha) {
    if (senha.empty()) return {};
    std::string plain(1, '\0');
    plain.append(usuario);
    plain += '\0';
    plain.append(senha);
    return {std::string(senha), base64(senha), base64(plain)};
}

}  // namespace tervane::notify::smtp
