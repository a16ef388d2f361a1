#pragma once
// Secrets kept in the settings files: any account of this machine can read them back, a copy
// on another machine cannot. Text form: MARCA_PROTEGIDO, then standard base64 (padded) of
//   Linux:   nonce (24 bytes) + XSalsa20-Poly1305 secretbox, under a BLAKE2b key of the
//            machine identity (/etc/machine-id, else /var/lib/dbus/machine-id) and a fixed label;
//   Windows: the blob of CryptProtectData with CRYPTPROTECT_LOCAL_MACHINE.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tervane::platform {

// Named after the Windows facility; no password a person types starts with it by accident.
inline constexpr std::string_view MARCA_PROTEGIDO = "dpapi:";

inline bool protegido(std::string_view text) {
    return text.starts_with(MARCA_PROTEGIDO);
}

std::string proteger(std::string_view plain);
// Throws std::runtime_error when the text is not ours, is damaged or was made on another
// machine; the message never holds the value.
std::string desproteger(std::string_view text);

namespace detail {
// Linux: the key comes from the first of these files that holds an identity.
std::string proteger(std::string_view plain, std::span<const std::filesystem::path> id_files);
std::string desproteger(std::string_view text, std::span<const std::filesystem::path> id_files);
}  // namespace detail

}  // namespace tervane::platform
