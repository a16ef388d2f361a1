#include "platform/direitos.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/files.h"

namespace tervane::platform {
namespace {

std::runtime_error falha(const char* o_que, const std::filesystem::path& arquivo) {
    return std::runtime_error(fmt::format("não foi possível {} {}: {}", o_que,
                                          common::utf8_name(arquivo), std::strerror(errno)));
}

std::string usuario(unsigned uid) {
    const passwd* p = getpwuid(uid);  // NOLINT(concurrency-mt-unsafe): names for a message
    return p ? fmt::format("{} (uid {})", p->pw_name, uid) : fmt::format("uid {}", uid);
}

std::string grupo(unsigned gid) {
    const group* g = getgrgid(gid);  // NOLINT(concurrency-mt-unsafe)
    return g ? fmt::format("{} (gid {})", g->gr_name, gid) : fmt::format("gid {}", gid);
}

struct Descritor {
    int fd;
    ~Descritor() { close(fd); }
};

}  // namespace

std::vector<std::string> _escritores_modo(unsigned dono, unsigned grupo_, unsigned modo,
                                          unsigned eu) {
    std::vector<std::string> out;
    if (dono != 0 && dono != eu) out.push_back("o dono, " + usuario(dono));
    if (modo & S_IWGRP) out.push_back("o grupo " + grupo(grupo_));
    if (modo & S_IWOTH) out.emplace_back("todos os usuários");
    return out;
}

ComDireitos ler_com_direitos(const std::filesystem::path& arquivo) {
    const Descritor f{open(arquivo.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) throw falha("ler", arquivo);
    struct stat st {};
    if (fstat(f.fd, &st) != 0) throw falha("ler", arquivo);
    ComDireitos out;
    out.escritores = _escritores_modo(st.st_uid, st.st_gid, st.st_mode, geteuid());
    char bloco[8192];
    for (;;) {
        const ssize_t n = read(f.fd, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) continue;
        // A folder opens and fails at the first read: an error, not an empty file.
        if (n < 0) throw falha("ler", arquivo);
        if (n == 0) break;
        out.conteudo.append(bloco, static_cast<size_t>(n));
    }
    return out;
}

void restringir_escrita(const std::filesystem::path& arquivo) {
    const uid_t eu = geteuid();
    if (chown(arquivo.c_str(), eu, eu == 0 ? 0 : static_cast<gid_t>(-1)) != 0 ||
        chmod(arquivo.c_str(), 0644) != 0) {
        throw falha("restringir a escrita de", arquivo);
    }
}

bool pode_restringir_escrita() {
    return geteuid() == 0;
}

std::string comando_restringir(const std::filesystem::path& arquivo) {
    const std::string n = common::utf8_name(arquivo);
    return fmt::format("chown root:root \"{}\" && chmod 644 \"{}\"", n, n);
}

}  // namespace tervane::platform
