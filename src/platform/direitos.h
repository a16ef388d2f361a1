#pragma once
// Who besides the administrators can change a settings file, and how to leave it to them alone.
// Windows: the file's owner and every allow entry of its access list that grants writing (data,
// append, rights, owner, generic write or all), each one counted unless it is Administrators,
// SYSTEM, TrustedInstaller or a user account that is a member of Administrators (a group nested
// in Administrators counts as others); entries that only pass down to new files do not count,
// deny entries make no grant safe (whom they cover depends on group membership), a file without
// an access list is everyone's. Restricted: owner Administrators, full control for
// Administrators and SYSTEM, read for Users, nothing inherited.
// Linux: the owner when it is neither root nor this process's user, the group and everyone else
// when they have the write bit. Restricted: owner root:root (this process's user when it is not
// root), mode 0644.
#include <filesystem>
#include <string>
#include <vector>

namespace tervane::platform {

struct ComDireitos {
    std::string conteudo;
    std::vector<std::string> escritores;  // the accounts, for a person; empty: administrators only
};

// The file's bytes and its rights, through one open handle, so a file swapped in between is
// never the one judged. Throws std::runtime_error naming the file.
ComDireitos ler_com_direitos(const std::filesystem::path& arquivo);

// Gives the file the restricted rights; throws std::runtime_error naming the file.
void restringir_escrita(const std::filesystem::path& arquivo);
// Whether this process can: an elevated administrator (or SYSTEM); root.
bool pode_restringir_escrita();
// The command an administrator runs to give an existing file the restricted rights.
std::string comando_restringir(const std::filesystem::path& arquivo);

// Windows only: the writers of a security descriptor given in SDDL, as SIDs in text form, with
// `membros_admin` the user SIDs taken for members of Administrators.
std::vector<std::string> _escritores_sddl(const std::string& sddl,
                                          const std::vector<std::string>& membros_admin);
// Linux only: the writers of a file of this owner, group and mode, for a process of user `eu`.
std::vector<std::string> _escritores_modo(unsigned dono, unsigned grupo, unsigned modo,
                                          unsigned eu);

}  // namespace tervane::platform
