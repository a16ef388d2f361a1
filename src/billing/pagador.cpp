#include "billing/pagador.h"

#include "common/unicode.h"

namespace tervane::billing {

std::string _cep8(std::string_view cep) {
    const std::string d = common::only_digits(cep);
    return d.size() >= 8 ? d : std::string(8 - d.size(), '0') + d;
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

std::string _tipo_pessoa(std::string_view digitos) {
    return digitos.size() > 11 ? "JURIDICA" : "FISICA";
}

std::string _campo(std::string_view valor, std::string_view padrao, size_t n) {
    return common::prefix(valor.empty() ? padrao : valor, n);
}

}  // namespace tervane::billing
