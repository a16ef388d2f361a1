#include "platform/maquina.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tervane::platform {

std::string nome_completo() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0') return "localhost";
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    std::string completo = nome;
    if (::getaddrinfo(nome, nullptr, &dica, &res) == 0) {
        if (res && res->ai_canonname && std::strchr(res->ai_canonname, '.')) {
            completo = res->ai_canonname;
        }
        ::freeaddrinfo(res);
    }
    return completo;
}

}  // namespace tervane::platform
