#include "platform/direitos.h"

#include <fmt/format.h>
#include <windows.h>

#include <aclapi.h>
#include <lm.h>
#include <sddl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/win_texto.h"

#include "common/files.h"

namespace tervane::platform {
namespace {

// Administrators, SYSTEM, TrustedInstaller.
constexpr const char* CONFIAVEIS[] = {
    "S-1-5-32-544", "S-1-5-18", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
constexpr const char* DONO_ATUAL = "S-1-3-4";  // OWNER RIGHTS: what the owner may do
constexpr const char* TODOS = "S-1-1-0";
constexpr ACCESS_MASK ESCRITA =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// icacls's F for Administrators and SYSTEM, RX for Users; the folder's entries not inherited.
constexpr const wchar_t* RESTRITO = L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)";

using MembroAdmin = std::function<bool(PSID)>;

struct Local {
    void operator()(void* p) const noexcept { LocalFree(p); }
};

std::runtime_error falha(const char* o_que, const std::filesystem::path& arquivo, DWORD codigo) {
    return std::runtime_error(fmt::format("não foi possível {} {}: {}", o_que,
                                          common::utf8_name(arquivo),
                                          win::mensagem_sistema(codigo)));
}

std::string texto_sid(PSID sid) {
    wchar_t* s = nullptr;
    if (!ConvertSidToStringSidW(sid, &s)) return "?";
    const std::unique_ptr<void, Local> livre(s);
    return win::estreito(s);
}

std::optional<std::wstring> conta(PSID sid, SID_NAME_USE* uso) {
    wchar_t nome_[256], dominio[256];
    DWORD n = 256, d = 256;
    SID_NAME_USE u{};
    if (!LookupAccountSidW(nullptr, sid, nome_, &n, dominio, &d, &u)) return std::nullopt;
    if (uso) *uso = u;
    return *dominio ? std::wstring(dominio) + L"\\" + nome_ : std::wstring(nome_);
}

// A user account in Administrators, directly or through a group; groups themselves are not
// looked into.
bool membro_admin(PSID sid) {
    SID_NAME_USE uso{};
    const auto usuario = conta(sid, &uso);
    if (!usuario || uso != SidTypeUser) return false;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD tam = sizeof admins;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &tam)) return false;
    wchar_t grupo[256], dominio[256];
    DWORD g = 256, d = 256;
    SID_NAME_USE u{};
    // The group's name is the system language's ("Administradores").
    if (!LookupAccountSidW(nullptr, admins, grupo, &g, dominio, &d, &u)) return false;
    LOCALGROUP_USERS_INFO_0* grupos = nullptr;
    DWORD lidos = 0, total = 0;
    if (NetUserGetLocalGroups(nullptr, usuario->c_str(), 0, LG_INCLUDE_INDIRECT,
                              reinterpret_cast<LPBYTE*>(&grupos), MAX_PREFERRED_LENGTH, &lidos,
                              &total) != NERR_Success) {
        return false;
    }
    bool sim = false;
    for (DWORD i = 0; i < lidos; ++i) sim = sim || _wcsicmp(grupos[i].lgrui0_name, grupo) == 0;
    NetApiBufferFree(grupos);
    return sim;
}

// The SID an allow entry grants to, and its rights; nothing for every other kind of entry.
std::optional<std::pair<PSID, ACCESS_MASK>> concessao(void* entrada) {
    const auto* h = static_cast<ACE_HEADER*>(entrada);
    if (h->AceFlags & INHERIT_ONLY_ACE) return std::nullopt;  // for new files only
    switch (h->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            auto* a = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
            return std::pair{static_cast<PSID>(&a->SidStart), a->Mask};
        }
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
            auto* a = static_cast<ACCESS_ALLOWED_OBJECT_ACE*>(entrada);
            // The SID follows the GUIDs that are present.
            auto* p = reinterpret_cast<BYTE*>(&a->ObjectType);
            if (a->Flags & ACE_OBJECT_TYPE_PRESENT) p += sizeof(GUID);
            if (a->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) p += sizeof(GUID);
            return std::pair{static_cast<PSID>(p), a->Mask};
        }
        default:
            return std::nullopt;
    }
}

std::vector<std::string> escritores(PSECURITY_DESCRIPTOR sd, const MembroAdmin& admin) {
    const auto confiavel = [&](PSID sid) {
        const std::string t = texto_sid(sid);
        return std::find(std::begin(CONFIAVEIS), std::end(CONFIAVEIS), t) != std::end(CONFIAVEIS) ||
               admin(sid);
    };
    std::vector<std::string> out;
    const auto juntar = [&](const std::string& sid) {
        if (std::find(out.begin(), out.end(), sid) == out.end()) out.push_back(sid);
    };
    PSID dono = nullptr;
    BOOL padrao = FALSE;
    GetSecurityDescriptorOwner(sd, &dono, &padrao);
    // The owner may always rewrite the access list.
    const bool dono_ok = !dono || confiavel(dono);
    if (!dono_ok) juntar(texto_sid(dono));
    BOOL presente = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &presente, &dacl, &padrao) || !presente || !dacl) {
        juntar(TODOS);
        return out;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entrada = nullptr;
        if (!GetAce(dacl, i, &entrada)) continue;
        const auto c = concessao(entrada);
        if (!c || !(c->second & ESCRITA)) continue;
        if (texto_sid(c->first) == DONO_ATUAL) {
            if (!dono_ok) juntar(texto_sid(dono));
        } else if (!confiavel(c->first)) {
            juntar(texto_sid(c->first));
        }
    }
    return out;
}

// The account's name where the system knows it, else the SID.
std::string para_pessoa(const std::string& sid) {
    PSID s = nullptr;
    if (!ConvertStringSidToSidW(win::largo(sid).c_str(), &s)) return sid;
    const std::unique_ptr<void, Local> livre(s);
    const auto n = conta(s, nullptr);
    return n ? win::estreito(*n) : sid;
}

}  // namespace

std::vector<std::string> _escritores_sddl(const std::string& sddl,
                                          const std::vector<std::string>& membros_admin) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::largo(sddl).c_str(),
                                                              SDDL_REVISION_1, &sd, nullptr)) {
        throw std::invalid_argument("SDDL inválido: " + sddl);
    }
    const std::unique_ptr<void, Local> livre(sd);
    return escritores(sd, [&](PSID sid) {
        return std::find(membros_admin.begin(), membros_admin.end(), texto_sid(sid)) !=
               membros_admin.end();
    });
}

ComDireitos ler_com_direitos(const std::filesystem::path& arquivo) {
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw falha("ler", arquivo, GetLastError());
    const std::unique_ptr<void, decltype(&CloseHandle)> fecha(h, &CloseHandle);
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r =
        GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &sd);
    if (r != ERROR_SUCCESS) throw falha("ler os direitos de", arquivo, r);
    ComDireitos out;
    {
        const std::unique_ptr<void, Local> livre(sd);
        for (const auto& sid : escritores(sd, membro_admin)) {
            out.escritores.push_back(para_pessoa(sid));
        }
    }
    char bloco[8192];
    for (DWORD n = 0;;) {
        if (!ReadFile(h, bloco, sizeof bloco, &n, nullptr)) {
            throw falha("ler", arquivo, GetLastError());
        }
        if (n == 0) break;
        out.conteudo.append(bloco, n);
    }
    return out;
}

void restringir_escrita(const std::filesystem::path& arquivo) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(RESTRITO, SDDL_REVISION_1, &sd,
                                                              nullptr)) {
        throw falha("restringir a escrita de", arquivo, GetLastError());
    }
    const std::unique_ptr<void, Local> livre(sd);
    PSID dono = nullptr;
    PACL dacl = nullptr;
    BOOL presente = FALSE, padrao = FALSE;
    GetSecurityDescriptorOwner(sd, &dono, &padrao);
    GetSecurityDescriptorDacl(sd, &presente, &dacl, &padrao);
    std::wstring caminho = arquivo.native();
    const DWORD r = SetNamedSecurityInfoW(caminho.data(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                              PROTECTED_DACL_SECURITY_INFORMATION,
                                          dono, nullptr, dacl, nullptr);
    if (r != ERROR_SUCCESS) throw falha("restringir a escrita de", arquivo, r);
}

bool pode_restringir_escrita() {
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD tam = sizeof admins;
    BOOL membro = FALSE;
    // A filtered token (an administrator not elevated) holds the group for denying only.
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &tam) &&
           CheckTokenMembership(nullptr, admins, &membro) && membro;
}

// The owner first: as owner, Administrators may then rewrite a list that left them out.
std::string comando_restringir(const std::filesystem::path& arquivo) {
    const std::string n = common::utf8_name(arquivo);
    return fmt::format(
        "icacls \"{0}\" /setowner *S-1-5-32-544 && icacls \"{0}\" /reset && icacls \"{0}\" "
        "/inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX",
        n);
}

}  // namespace tervane::platform
