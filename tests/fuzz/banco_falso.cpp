#include "banco_falso.h"

#include <memory>

#include "common/clock.h"

namespace tervane::fuzz {

billing::ContaCfg conta_falsa(const char* banco) {
    billing::ContaCfg c;
    c.empresa = 1;
    c.conta = "FZ-01";
    c.banco = banco;
    c.carteira = "1";
    c.amb = "H";
    c.cid = "cliente-fuzz";
    c.csec = SEGREDO;
    c.host = "https://banco.invalid";
    c.pixkey = "123e4567-e89b-12d3-a456-426614174000";
    c._ctx = std::make_shared<billing::TlsCtx>();
    return c;
}

billing::BoletoPendente boleto_falso() {
    billing::BoletoPendente b;
    b.id = 523;
    b.documento = "NF-1";
    b.valor = common::Decimal(150);
    b.vencimento = common::add_days(common::local_today(), 10);
    b.sacado_nome = "Ana Souza";
    b.sacado_doc = "12345678000195";
    b.sacado_end = "Rua A";
    b.sacado_num = "10";
    b.sacado_bairro = "Centro";
    b.sacado_cidade = "Rio de Janeiro";
    b.sacado_uf = "RJ";
    b.sacado_cep = "20000000";
    b.sacado_email = "ana@example.com";
    return b;
}

billing::Resposta resposta(std::string_view campo, long sucesso) {
    constexpr long OUTROS[] = {400, 401, 404, 429, 500};
    if (campo.empty()) return {sucesso, "", ""};
    const auto b = static_cast<unsigned char>(campo[0]);
    const long status = b % 8 < 3 ? sucesso : OUTROS[(b % 8) - 3];
    std::string corpo(campo.substr(1));
    // A 429 carries its body as Retry-After too, so the wait is read from outside text as well.
    return {status, corpo, status == 429 ? corpo : ""};
}

void atender(
    std::function<billing::Resposta(std::string_view metodo, std::string_view path)> responder) {
    common::set_sleeper([](double) {});
    auto pedidos = std::make_shared<int>(0);
    billing::set_rede([responder = std::move(responder), pedidos](
                          std::string_view metodo, std::string_view path, std::string_view) {
        if (++*pedidos > PEDIDOS_MAX) return billing::Resposta{503, "Service Unavailable", ""};
        return responder(metodo, path);
    });
}

}  // namespace tervane::fuzz
