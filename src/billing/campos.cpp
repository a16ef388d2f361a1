#include "billing/campos.h"

#include <fmt/format.h>

#include <stdexcept>

#include "billing/pagador.h"

namespace tervane::billing {

Json ler_json(std::string_view banco, std::string_view pedido, long status,
              std::string_view texto) {
    try {
        return common::json_parse(texto);
    } catch (const std::exception&) {
        throw std::runtime_error(fmt::format("resposta do {} a {} (status {}) nao e JSON legivel",
                                             banco, pedido, status));
    }
}

void conferir_nosso(std::string_view banco, long long bol_id, std::string_view nosso,
                    size_t max_digitos) {
    const bool ok = !nosso.empty() && nosso.size() <= max_digitos &&
                    nosso.find_first_not_of("0123456789") == std::string_view::npos;
    if (ok) return;
    throw std::runtime_error(fmt::format(
        "{} devolveu para BOL_ID {} o nosso numero {} fora do formato publicado (1 a {} "
        "digitos) — nada gravado no ERP; a cobranca existe no {}: confira-a no banco",
        banco, bol_id, _visivel(nosso.substr(0, 60)), max_digitos, banco));
}

void conferir_pix(std::string_view banco, long long bol_id, std::string_view pix) {
    for (unsigned char c : pix) {
        if (c < 0x20 || c == 0x7f) {
            throw std::runtime_error(fmt::format(
                "{} devolveu para BOL_ID {} um codigo PIX com caractere de controle — nada "
                "gravado no ERP; a cobranca existe no {}: confira-a no banco",
                banco, bol_id, banco));
        }
    }
}

Json _valor(const Json& obj, const char* chave) {
    if (!obj.is_object()) return Json();
    const auto it = obj.find(chave);
    return it == obj.end() ? Json() : *it;
}

std::string _texto(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return "";
}

std::optional<std::string> _texto_nao_vazio(const Json& v) {
    std::string t = _texto(v);
    if (t.empty()) return std::nullopt;
    return t;
}

bool _presente(const Json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return false;
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return false;
    if ((v.is_array() || v.is_object()) && v.empty()) return false;
    try {
        const auto d = common::decimal_from_json(v);
        return !d || *d != 0;
    } catch (const std::exception&) {
        return true;  // present, unreadable: the settlement says so
    }
}

}  // namespace tervane::billing
