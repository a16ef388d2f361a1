#include "notify/wa_notificador.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/config/ajustes.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/envio_store.h"
#include "notify/formatos.h"
#include "notify/horario.h"
#include "notify/notificador.h"
#include "notify/optout.h"
#include "notify/wa_gateway.h"

namespace tervane::notify::wa_notif {
namespace {

using namespace notificador;

constexpr size_t FALHA_MAX = 120;

void completar(Candidato& c, const erp::Row& r) {
    c.cel = texto_ou_nulo(r[9]);
    c.tel = texto_ou_nulo(r[10]);
}

bool optou_sair(const std::set<std::string>& optout, const std::string& dest, const Candidato& c) {
    const std::string doc = common::only_digits(c.doc_cli.value_or(""));
    return optout.contains(common::only_digits(dest)) || (!doc.empty() && optout.contains(doc));
}

}  // namespace

std::vector<Candidato> candidatos(erp::Connection& conn) {
    return notificador::candidatos(conn, "p.PES_CELULAR, p.PES_TELEFONE", completar);
}

std::string monta_msg(const std::optional<std::string>& nome, const std::optional<std::string>& doc,
                      const common::Date& venc, const std::optional<common::Decimal>& valor,
                      const std::optional<std::string>& pix,
                      const std::optional<std::string>& /*linha*/, const common::Feriados& extras) {
    return fmt::format(
        "Ola, {}!\n\nSegue sua cobranca {}(pagamento por PIX)\nVencimento: {}"
        "\nValor: R$ {}\n\n*PIX copia e cola:*\n{}\n"
        "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n"
        "\n{}\nPara nao receber estas mensagens, responda SAIR.",
        nome_saudacao(nome), trecho_documento(doc.value_or(""), "*", "*"),
        vencimento_br(venc, extras), brl(valor), pix.value_or(""), config::ajuste("ASSINATURA"));
}

int wa_notificador(const std::vector<std::string>& args) {
    const Flags f = ler_flags(args, {"--teste", "--cap"});
    const auto data = preparar();
    if (!f.dry && em_hold(data)) return 0;
    std::optional<platform::FileLock> trava;
    if (!f.dry && !(trava = travar_execucao(Canal::whatsapp, data))) return 0;

    auto [lista, feriados] = candidatos_do_primeiro_cliente(candidatos);
    auto st = _state(Canal::whatsapp, data);
    if (!f.dry && !f.teste) contar_interrompidos(st);
    const auto optout = optout_set(Canal::whatsapp, data);
    std::vector<Candidato> fila;
    for (auto& c : lista) {
        if (ja_enviado(st, *c.emp, *c.bid)) continue;
        const std::optional<std::string> dest =
            f.teste ? std::optional(common::only_digits(*f.teste) + "@c.us")
                    : wa::wa_num({c.cel, c.tel});
        if (!dest || optou_sair(optout, *dest, c)) continue;
        if (nao_cobra(c, *dest)) continue;
        c._to = *dest;
        fila.push_back(std::move(c));
    }

    const int cap = f.cap.value_or(CAP_DIA_WA);
    const int hoje = enviados_hoje(st);
    const int restante = std::max(0, cap - hoje);
    const int permitido = std::min(restante, MAX_RUN);
    common::say(fmt::format(
        "candidatos: {} | enviados hoje: {} | cap/dia: {} | restante hoje: {} | ESTE run (max "
        "{}): {}",
        fila.size(), hoje, cap, restante, MAX_RUN, permitido));
    if (f.teste) common::say(fmt::format("*** MODO TESTE: tudo vai pra {} ***", *f.teste));
    if (const common::DateTime agora = common::local_now();
        !f.dry && !f.force && !em_horario(agora, feriados)) {
        const auto feriado = common::feriado(agora.date, feriados);
        common::say(
            feriado ? fmt::format("feriado bancario ({}): bancos fechados. Use --force p/ ignorar.",
                                  *feriado)
                    : fmt::format("fora do horario comercial (seg-sex {}h-{}h). Use --force p/ "
                                  "ignorar.",
                                  HORARIO.inicio, HORARIO.fim));
        return 0;
    }
    if (!f.dry && fila.size() > static_cast<size_t>(permitido)) fila.resize(permitido);

    const size_t n = fila.size();
    int enviados = 0;
    for (size_t i = 1; i <= n; ++i) {
        const Candidato& c = fila[i - 1];
        const std::string texto =
            monta_msg(c.nome, c.doc, c.venc, c.valor, c.pix, c.linha, feriados);
        if (f.dry) {
            common::say(fmt::format("\n--- [{}] emp={} BOL={} -> {} (R$ {} venc {}) ---", i, *c.emp,
                                    *c.bid, *c._to, brl(c.valor), dia_mes(c.venc)));
            common::say(texto);
            continue;
        }
        if (const auto motivo = impedimento(st, c, f.teste.has_value(), cap)) {
            common::say(fmt::format("[{}/{}] BOL={} -> {} : {}", i, n, *c.bid, *c._to, *motivo));
        } else {
            // The intent first: a run that dies from here on never sends this one again.
            if (!f.teste) intencao(st, *c.emp, *c.bid, *c._to, *c._to);
            const Envio r = wa::enviar(*c._to, texto);
            if (!f.teste) {
                if (!r.ok) {
                    desiste(st, *c.emp, *c.bid);
                } else {
                    try {
                        marca(st, *c.emp, *c.bid, *c._to);
                    } catch (const ErroMarca& e) {
                        avisar_sem_registro(i, n, c, e);
                        throw;
                    }
                }
            }
            common::say(fmt::format("[{}/{}] BOL={} -> {} : {}", i, n, *c.bid, *c._to,
                                    r.ok ? "OK" : "FALHOU " + common::prefix(r.info, FALHA_MAX)));
            if (r.ok) ++enviados;
        }
        if (i < n) pausa(INT_ENVIO_MIN, INT_ENVIO_MAX);
    }
    if (!f.dry) common::say(fmt::format("\nENVIADOS neste run: {}", enviados));
    return 0;
}

}  // namespace tervane::notify::wa_notif
