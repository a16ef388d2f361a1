#pragma once
// A Candidato written as JSON by the end-to-end tests: the field names of the record, dates
// in ISO form, the amount as a number or numeric text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "common/decimal.h"
#include "common/json_text.h"
#include "notify/candidato.h"

namespace tervane::teste {

inline std::optional<std::string> texto_json(const common::Json& j, const char* chave) {
    const auto it = j.find(chave);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

inline std::optional<std::int64_t> inteiro_json(const common::Json& j, const char* chave) {
    const auto it = j.find(chave);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<std::int64_t>();
}

inline common::Date data_json(const std::string& iso) {
    const auto d = common::parse_iso_date(iso);
    if (!d) throw std::runtime_error("data inválida: " + iso);
    return *d;
}

inline notify::Candidato candidato_json(const common::Json& j) {
    notify::Candidato c;
    c.emp = inteiro_json(j, "emp");
    c.bid = inteiro_json(j, "bid");
    c.doc = texto_json(j, "doc");
    c.nome = texto_json(j, "nome");
    c.doc_cli = texto_json(j, "doc_cli");
    if (j.contains("valor") && !j["valor"].is_null()) {
        c.valor = common::decimal_from_json(j["valor"]);
        if (!c.valor) throw std::runtime_error("valor inválido");
    }
    c.venc = data_json(j.at("venc").get<std::string>());
    c.pix = texto_json(j, "pix");
    c.linha = texto_json(j, "linha");
    c.email = texto_json(j, "email");
    c.cel = texto_json(j, "cel");
    c.tel = texto_json(j, "tel");
    return c;
}

}  // namespace tervane::teste
