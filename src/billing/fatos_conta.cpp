#include "billing/fatos_conta.h"

#include <fmt/format.h>

#include "billing/certificado.h"
#include "billing/segredos.h"
#include "billing/texto.h"
#include "common/clock.h"
#include "common/fatos.h"
#include "common/unicode.h"

namespace tervane::billing {
namespace {

using common::Fato;
using common::Ocorrencia;

constexpr const char* FAZER_CERTIFICADO =
    "Instale no ERP, para esta conta, um certificado válido e a chave do mesmo par.";
constexpr const char* FAZER_BANCO =
    "Veja no log a resposta do banco e confira as credenciais da conta no ERP.";
constexpr const char* FAZER_ERP =
    "Verifique se o servidor do ERP está ligado e acessível e se usuário e senha em "
    "clientes.json estão certos.";
constexpr const char* FAZER_GRAVACAO =
    "Grave à mão no ERP o nosso número do boleto indicado antes que o agente rode de novo.";
constexpr const char* FAZER_LOG = "Veja o log do agente (tervane_agent.log).";

Ocorrencia fato(const Cliente& cli, Fato f, std::string chave) {
    Ocorrencia o;
    o.fato = f;
    o.cliente = texto_cliente(cli, "nome");
    o.chave = std::move(chave);
    return o;
}

std::string chave_conta(const char* ciclo, const ContaBoleto& c) {
    return fmt::format("{} {}/{}", ciclo, c.empresa, c.conta);
}

std::string chave_boleto(std::int64_t empresa, std::int64_t bol_id) {
    return fmt::format("{}/{}", empresa, bol_id);
}

void problema(const Cliente& cli, std::string chave, std::string rotulo,
              const std::optional<std::string>& falha, const char* fazer) {
    common::ocorreu(common::problema(texto_cliente(cli, "nome"), std::move(chave),
                                     std::move(rotulo), falha, fazer));
}

}  // namespace

std::string rotulo_conta(const ContaBoleto& c) {
    const BankAdapter* ad = adapter(c.banco);
    return fmt::format("conta {} (empresa {}, {})", c.conta, c.empresa, ad ? ad->nome : c.banco);
}

std::shared_ptr<const TlsCtx> ctx_relatado(const Cliente& cli, const ContaBoleto& c,
                                           const ContaCfg& cfg, bool dry) {
    const std::string chave = chave_conta("certificado", c);
    const std::string rotulo = "certificado da " + rotulo_conta(c);
    std::shared_ptr<const TlsCtx> ctx;
    try {
        ctx = c6_ctx(cfg);
    } catch (const std::exception& e) {
        if (!dry) problema(cli, chave, rotulo, uma_linha(e.what()), FAZER_CERTIFICADO);
        throw;
    }
    if (dry) return ctx;
    problema(cli, chave, rotulo, std::nullopt, FAZER_CERTIFICADO);
    try {
        const std::string aviso =
            _saude_certificado(cfg, ler_certificado(cfg), common::local_now());
        if (!aviso.empty()) {
            Ocorrencia o = fato(cli, Fato::aviso, chave);
            o.rotulo = rotulo;
            o.texto = aviso;
            common::ocorreu(o);
        }
    } catch (const std::exception&) {
        // c6_ctx has just read the same files: nothing new to say.
    }
    return ctx;
}

void relatar_conta(const Cliente& cli, const ContaBoleto& c, const char* ciclo,
                   const std::optional<std::string>& falha, bool dry) {
    if (dry) return;
    problema(
        cli, chave_conta(ciclo, c),
        fmt::format("{} da {}", std::string_view(ciclo) == "emitir" ? "emissão" : "conciliação",
                    rotulo_conta(c)),
        falha, FAZER_BANCO);
}

void relatar_faturamento(const Cliente& cli, const std::exception* falha, bool dry) {
    if (dry) return;
    const char* fazer = FAZER_LOG;
    std::optional<std::string> texto;
    if (falha) {
        texto = uma_linha(falha->what());
        if (const auto* erp = dynamic_cast<const erp::ErroConexao*>(falha)) {
            texto = erp->curta();
            fazer = FAZER_ERP;
        } else if (dynamic_cast<const ErroBaseInacessivel*>(falha)) {
            fazer = FAZER_ERP;
        } else if (dynamic_cast<const WriteBackError*>(falha)) {
            fazer = FAZER_GRAVACAO;
        }
        texto = common::prefix(*texto, CORTE_CONTA);
    }
    problema(cli, "faturamento", "emissão e conciliação (ERP)", texto, fazer);
}

void relatar_emitido(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                     const Decimal& valor) {
    Ocorrencia o = fato(cli, Fato::emitido, chave_boleto(empresa, bol_id));
    o.valor = valor;
    common::ocorreu(o);
}

void relatar_nao_emitido(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                         const std::string& motivo) {
    Ocorrencia o = fato(cli, Fato::nao_emitido, chave_boleto(empresa, bol_id));
    o.rotulo = fmt::format("boleto {} (empresa {})", bol_id, empresa);
    o.texto = common::prefix(motivo, CORTE_CONTA);
    common::ocorreu(o);
}

void relatar_baixa(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                   const Decimal& pago, const Decimal& multa, const Decimal& juros) {
    Ocorrencia o = fato(cli, Fato::baixado, chave_boleto(empresa, bol_id));
    o.valor = pago;
    o.multa = multa;
    o.juros = juros;
    common::ocorreu(o);
}

}  // namespace tervane::billing
