#include "billing/pagador.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/unicode.h"

namespace tervane::billing {
namespace {

constexpr const char* UFS[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                               "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                               "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

// C0 controls, DEL and the C1 controls (U+0080..U+009F, C2 80..C2 9F in UTF-8).
bool tem_controle(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string _visivel(std::string_view s) {
    std::string out = "'";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += ch;
        }
    }
    return out + "'";
}

std::string _cep8(std::string_view cep) {
    const std::string d = common::only_digits(cep);
    if (d.size() > 8) {
        throw std::runtime_error(
            fmt::format("CEP do pagador (BOL_SACADO_CEP) {} tem {} digitos; os bancos aceitam 8 "
                        "— corrija o CEP no ERP",
                        _visivel(cep), d.size()));
    }
    return std::string(8 - d.size(), '0') + d;
}

bool _email_simples(std::string_view email) {
    if (common::contains_space(email)) return false;
    const size_t arroba = email.find('@');
    if (arroba == std::string_view::npos || arroba == 0) return false;
    const std::string_view dominio = email.substr(arroba + 1);
    if (dominio.find('@') != std::string_view::npos) return false;
    const size_t ponto = dominio.find('.', 1);
    return ponto != std::string_view::npos && ponto + 1 < dominio.size();
}

std::optional<std::string> _email_recusado(std::string_view email, size_t maximo) {
    if (tem_controle(email)) return "caractere de controle";
    if (email.find(',') != std::string_view::npos || email.find(';') != std::string_view::npos) {
        return "mais de um endereco";
    }
    if (!_email_simples(email)) return "formato de e-mail invalido";
    if (common::length(email) > maximo) {
        return fmt::format("{} caracteres, o banco aceita ate {}", common::length(email), maximo);
    }
    return std::nullopt;
}

std::optional<std::string> _aviso_email(long long empresa, long long bol_id, std::string_view email,
                                        std::string_view banco, size_t maximo) {
    const std::string e = common::strip(email);
    const auto motivo = e.empty() ? std::nullopt : _email_recusado(e, maximo);
    if (!motivo) return std::nullopt;
    return fmt::format(
        "   [!] emp={} BOL_ID={}: e-mail do pagador {} nao vai ao {} ({}); boleto registrado sem "
        "e-mail",
        empresa, bol_id, _visivel(e), banco, *motivo);
}

std::string _tipo_pessoa(std::string_view digitos) {
    return digitos.size() > 11 ? "JURIDICA" : "FISICA";
}

std::string _doc_pagador(std::string_view doc) {
    const std::string d = common::only_digits(doc);
    if (d.size() != 11 && d.size() != 14) {
        throw std::runtime_error(fmt::format(
            "CPF/CNPJ do pagador (BOL_SACADO_CNPJ_CPF) {} tem {} digitos; o banco exige 11 "
            "(CPF) ou 14 (CNPJ) — corrija o documento no ERP",
            _visivel(doc), d.size()));
    }
    return d;
}

std::string _uf_pagador(std::string_view uf) {
    const std::string u = common::upper(common::strip(uf));
    if (u.empty()) return "RJ";
    for (const char* e : UFS) {
        if (u == e) return u;
    }
    throw std::runtime_error(fmt::format(
        "UF do pagador (BOL_SACADO_UF) {} nao e a sigla de um estado — corrija a UF no ERP",
        _visivel(uf)));
}

std::string _campo(std::string_view valor, std::string_view padrao, size_t n, const char* campo) {
    if (tem_controle(valor)) {
        throw std::runtime_error(
            fmt::format("{} {} tem caractere de controle (quebra de linha, tabulacao...) que o "
                        "banco recusa — corrija no ERP",
                        campo, _visivel(valor)));
    }
    if (!valor.empty() && common::strip(valor).empty()) {
        throw std::runtime_error(
            fmt::format("{} so com espacos; o banco exige um texto — corrija no ERP", campo));
    }
    return common::prefix(valor.empty() ? padrao : valor, n);
}

}  // namespace tervane::billing
