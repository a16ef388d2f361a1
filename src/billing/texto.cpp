#include "billing/texto.h"

#include "billing/segredos.h"
#include "billing/sessao.h"
#include "billing/transporte.h"
#include "common/unicode.h"

namespace tervane::billing {

std::string _repr(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string uma_linha(std::string_view texto) {
    std::string out;
    bool quebra = false;
    for (char c : common::strip(texto)) {
        if (c == '\r' || c == '\n') {
            quebra = true;
            continue;
        }
        if (quebra) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += "; ";
            quebra = false;
            if (c == ' ') continue;
        }
        out += c;
    }
    return out;
}

std::string _trecho(std::string_view resposta, size_t n, const ContaCfg& cfg,
                    std::string_view token) {
    // A bank may echo the form it received, where the values are URL-encoded.
    const std::string csec_form = _form_valor(cfg.csec), token_form = _form_valor(token);
    std::string texto(resposta);
    for (const auto& t : tokens_da_conta(cfg)) texto = sem_segredos(texto, {t, _form_valor(t)});
    return erro_curto(texto, n, {cfg.csec, csec_form, token, token_form});
}

}  // namespace tervane::billing
