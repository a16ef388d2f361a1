#include "reminders/processar.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "billing/trava.h"
#include "common/calendario.h"
#include "common/fatos.h"
#include "common/files.h"
#include "common/output.h"
#include "common/parada.h"
#include "common/unicode.h"
#include "notify/boleto_pdf.h"
#include "notify/email_env.h"
#include "notify/envio_store.h"
#include "notify/formatos.h"
#include "notify/horario.h"
#include "notify/linha_digitavel.h"
#include "notify/notificador.h"
#include "notify/optout.h"
#include "notify/wa_gateway.h"
#include "platform/aviso.h"
#include "platform/filelock.h"
#include "reminders/email.h"
#include "reminders/fontes.h"
#include "reminders/motivos.h"
#include "reminders/waba_erros.h"
#include "reminders/whatsapp.h"

namespace tervane::reminders {
namespace {

namespace fs = std::filesystem;
using common::Json;
using common::say;

constexpr size_t FALHA_MAX = 120;
constexpr size_t WA_INFO_MAX = 150;
constexpr size_t POPUP_MAX = 250;

// One send of the plan, as its row of the run's reasons gives it.
struct Entrada {
    const CandidatoPlano* c;
    int est;
    std::string_view canal;
};

// A settings value is false when it is false, 0, null, or an empty text, list or object;
// anything else is true.
bool verdadeiro(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return false;
}

std::vector<std::string> canais(const LembretesCfg& cfg) {
    std::vector<std::string> out;
    for (const auto& c : cfg["canais"]) {
        if (c.is_string()) out.push_back(c.get<std::string>());
    }
    return out;
}

std::string modo_wa(const LembretesCfg& cfg) {
    const Json& wa = cfg["whatsapp"];
    const std::string m = wa.is_object() ? _texto(wa.value("modo", Json())) : "";
    return m.empty() ? "qr" : common::lower(m);
}

// The pause after an entry: in gateway mode every fifth WhatsApp send is followed by a long one.
void pausar(const Entrada& e, const std::string& modo, int& wa_lote) {
    if (e.canal == "whatsapp" && modo == "qr") {
        ++wa_lote;
        if (wa_lote % 5 == 0) {
            notify::pausa(60, 70);
        } else {
            notify::pausa(1, 3);
        }
        return;
    }
    notify::pausa(2, 6);
}

std::string linha_estagios(const std::map<int, int>& por_estagio) {
    std::string out;
    for (const auto& [est, n] : por_estagio) {
        out += fmt::format("{}D{:+d}={}", out.empty() ? "" : ", ", est, n);
    }
    return out;
}

bool enviar_email(const Entrada& e, const std::string& dest, const LembretesCfg& cfg,
                  const Cliente& cli, const common::Date& hoje,
                  const notify::smtp::AoAceitar& aceito) {
    const Candidato c = completo(*e.c);
    const Remetente rem = _remetente(cfg, &cli, c.emp);
    const std::string msg = monta_email_lembrete(
        c, dest, notify::ficha_pdf(c, rem.nome, feriados(cfg)), c.venc, hoje, cfg, &cli);
    enviar_email_lembrete(msg, cfg, aceito);
    return true;
}

Envio enviar_wa(const Entrada& e, const std::string& dest, const LembretesCfg& cfg,
                const std::string& modo, const common::Date& hoje) {
    Envio r = enviar_whatsapp(cfg, dest, completo(*e.c), e.c->venc, hoje);
    if (!r.ok && !r.info.empty()) {
        say(fmt::format("      wa({}): {}", modo, common::prefix(r.info, WA_INFO_MAX)));
    }
    if (!r.ok && erro_waba(r.codigo)) say(linha_erro_waba(r.codigo, dest));
    return r;
}

// A channel the Cloud API stopped is a problem of the client until WhatsApp goes out again.
void relatar_whatsapp(const std::string& nome, long wa_parado, bool foi) {
    if (!wa_parado && !foi) return;
    std::optional<std::string> falha;
    if (wa_parado) {
        std::string linha = common::strip(linha_erro_waba(wa_parado, ""));
        if (linha.starts_with("[!] ")) linha.erase(0, 4);
        falha = std::move(linha);
    }
    common::ocorreu(common::problema(
        nome, "whatsapp", "lembretes por WhatsApp", falha,
        "Corrija na conta do WhatsApp Cloud API o que a recusa indica (modelo, pagamento, "
        "número); os lembretes por WhatsApp voltam na próxima execução."));
}

// Intents of a run that died between a send and its record: the message may have gone out,
// so it counts as sent and is never repeated.
void contar_interrompidos(notify::LembretesStore& st) {
    for (const auto& p : notify::pendentes(st)) {
        say(
            fmt::format("   [{}] BOL={} D{:+d} -> {} : pode ter sido enviado (execucao "
                        "interrompida em {}); contado como enviado",
                        p.canal, p.bid, p.estagio, p.destino, p.ts));
        notify::marca(st, p.emp, p.bid, p.estagio, p.canal);
    }
}

// The line of a message that went out and could not be recorded; the run stops after it.
void avisar_sem_registro(const Entrada& e, const std::string& dest, const std::exception& x) {
    say(
        fmt::format("   [{}] BOL={} D{:+d} -> {} : ENVIADO, mas nao consegui registrar o envio "
                    "({}); parando os envios",
                    e.canal, e.c->bid.value_or(0), e.est, dest, x.what()));
}

// One entry between its intent and its outcome (test runs record neither); true when it
// counts as sent. A mark that fails ends the run with its line.
bool enviar_registrando(const Entrada& e, const std::string& dest, const LembretesCfg& cfg,
                        const Cliente& cli, const common::Date& hoje, const std::string& modo,
                        bool teste, notify::LembretesStore& st, long& codigo_wa) {
    const std::int64_t emp = e.c->emp.value_or(0), bid = e.c->bid.value_or(0);
    // The intent first: a run that dies from here on never sends this one again.
    if (!teste) notify::intencao(st, emp, bid, e.est, e.canal, dest);
    bool ok = false, incerto = false, registrado = false;
    const auto registrar = [&] {
        try {
            if (!teste) notify::marca(st, emp, bid, e.est, e.canal);
        } catch (const notify::ErroMarca& x) {
            avisar_sem_registro(e, dest, x);
            throw;
        }
        registrado = true;
        if (!teste) {
            common::Ocorrencia o;
            o.fato = common::Fato::lembrete;
            o.cliente = _texto(cli.value("nome", Json()));
            o.chave = fmt::format("{}/{}/{}/{}", emp, bid, e.est, e.canal);
            o.rotulo = e.canal;
            common::ocorreu(o);
        }
    };
    try {
        if (e.canal == "email") {
            ok = enviar_email(e, dest, cfg, cli, hoje, registrar);
        } else {
            const Envio r = enviar_wa(e, dest, cfg, modo, hoje);
            ok = r.ok;
            incerto = r.incerto;
            codigo_wa = r.codigo;
        }
        if (ok && !registrado) registrar();
    } catch (const notify::smtp::ErroConfigEmail&) {
        if (!teste) notify::desiste(st, emp, bid, e.est, e.canal);
        throw;
    } catch (const notify::ErroMarca&) {
        throw;
    } catch (const std::exception& x) {
        say(fmt::format("   [!] BOL={} {} FALHOU: {}", bid, e.canal,
                        common::prefix(x.what(), FALHA_MAX)));
        incerto = dynamic_cast<const notify::EnvioIncerto*>(&x) != nullptr;
    }
    // The peer may hold it with its answer lost: sending again could repeat it.
    const bool contado = ok || (incerto && !teste);
    if (contado && !registrado) registrar();
    if (!contado && !teste) notify::desiste(st, emp, bid, e.est, e.canal);
    say(fmt::format("   [{}] BOL={} D{:+d} -> {} : {}", e.canal, bid, e.est, dest,
                    ok        ? "OK"
                    : contado ? "sem resposta; pode ter sido enviado, contado como enviado"
                              : "falhou"));
    return contado;
}

struct Optouts {
    const std::set<std::string>* email;
    const std::set<std::string>* wa;
};

struct Plano {
    std::vector<size_t> entradas;  // the rows of the run's reasons that go today
    int sem_contato = 0, sem_pagto = 0;
    std::vector<std::pair<const CandidatoPlano*, int>> sem_valor;  // due, but of 0,00 or less
    struct LinhaInvalida {
        const CandidatoPlano* c;
        int est;
        std::string erro;
    };
    std::vector<LinhaInvalida> linha_invalida;  // due, with a line that fails its checks
};

constexpr std::string_view EMAIL = "email", WHATSAPP = "whatsapp";

// The channels of the run that act, in their order (only e-mail in a test run).
std::vector<notify::Canal> canais_ativos(const std::vector<std::string>& nomes,
                                         const std::optional<std::string>& teste) {
    std::vector<notify::Canal> out;
    for (const auto& c : nomes) {
        if (c == EMAIL) out.push_back(notify::Canal::email);
        if (c == WHATSAPP && !teste) out.push_back(notify::Canal::whatsapp);
    }
    return out;
}

// One row per acting channel, all with the same reason.
void sem_envio(std::vector<Motivo>& motivos, const CandidatoPlano& c,
               const std::vector<notify::Canal>& canais, std::optional<int> est, Codigo codigo) {
    for (const auto canal : canais) motivos.push_back({&c, est, canal, codigo});
}

// The entries still to send today, in candidate and channel order, and why every other
// candidate and channel is left out.
Plano planejar(const Candidatos& lista, const std::vector<std::string>& nomes_canais,
               const std::optional<std::string>& teste, const common::Date& hoje,
               const std::vector<int>& cad, std::int64_t max_atraso, const common::Feriados& extras,
               Optouts optout, notify::LembretesStore& st, std::vector<Motivo>& motivos) {
    Plano p;
    const notify::Lembrados lembrados = notify::ja_lembrados(st);
    const auto ja = [&](const CandidatoPlano& c, int est, notify::Canal canal) {
        return lembrados.contains({c.emp.value_or(0), c.bid.value_or(0), est, canal});
    };
    const auto canais = canais_ativos(nomes_canais, teste);
    // At most one entry per candidate and channel; pages never written are never resident.
    p.entradas.reserve(lista.size() * canais.size());
    for (const auto& c : lista) {
        const auto est = estagio_devido(c.venc, hoje, cad, max_atraso, extras);
        if (!est) {
            const bool tarde =
                common::days_between(common::vencimento_efetivo(c.venc, extras), hoje) > max_atraso;
            sem_envio(motivos, c, canais, est, tarde ? Codigo::atraso : Codigo::sem_estagio);
            continue;
        }
        if (sem_valor(c)) {
            p.sem_valor.emplace_back(&c, *est);
            sem_envio(motivos, c, canais, est, Codigo::valor);
            continue;
        }
        if (pagamento(texto_ou_vazio(c, Texto::pix), texto_ou_vazio(c, Texto::linha))
                .tipo.empty()) {
            ++p.sem_pagto;
            sem_envio(motivos, c, canais, est, Codigo::sem_pagto);
            continue;
        }
        // A wrong line in the ERP is worth knowing, even beside a PIX code.
        std::string erro_linha = notify::erro_linha(texto_ou_vazio(c, Texto::linha));
        const bool invalida = !erro_linha.empty();
        if (invalida) p.linha_invalida.push_back({&c, *est, std::move(erro_linha)});
        bool contato = false;
        const auto linha = [&](notify::Canal canal, bool com_destino, Codigo codigo) {
            motivos.push_back({&c, est, canal, codigo, com_destino, invalida});
            if (codigo == Codigo::envia) {
                p.entradas.push_back(motivos.size() - 1);
            }
        };
        for (const auto canal : canais) {
            if (canal == notify::Canal::email) {
                const std::string proprio = common::strip(texto_ou_vazio(c, Texto::email));
                const std::string dest = teste ? *teste : proprio;
                if (!notify::email_valido(dest)) {
                    linha(canal, false, Codigo::sem_contato);
                    continue;
                }
                if (optout.email->contains(common::lower(proprio))) {
                    linha(canal, true, Codigo::optout);
                    continue;
                }
                contato = true;
                const bool feito = !teste && ja(c, *est, notify::Canal::email);
                linha(canal, true, feito ? Codigo::ja_enviado : Codigo::envia);
            } else {
                const auto num = notify::wa::wa_num({texto(c, Texto::cel), texto(c, Texto::tel)});
                if (!num) {
                    linha(canal, false, Codigo::sem_contato);
                    continue;
                }
                const std::string doc = common::only_digits(texto_ou_vazio(c, Texto::doc_cli));
                if (optout.wa->contains(common::only_digits(*num)) ||
                    (!doc.empty() && optout.wa->contains(doc))) {
                    linha(canal, true, Codigo::optout);
                    continue;
                }
                contato = true;
                const bool feito = ja(c, *est, notify::Canal::whatsapp);
                linha(canal, true, feito ? Codigo::ja_enviado : Codigo::envia);
            }
        }
        if (!contato) ++p.sem_contato;
    }
    return p;
}

// A run that stopped before its plan, and what it said about it.
Resultado parou(Parada parada, std::string linha = {}) {
    Resultado r;
    r.parada = parada;
    r.resumo = std::move(linha);
    return r;
}

}  // namespace

void _msg_popup(std::string_view texto) {
    platform::aviso_desktop(common::prefix(texto, POPUP_MAX));
}

Resultado processar(const Cliente& cli, const Opcoes& o) {
    const std::string nome = _texto(cli.value("nome", Json()));
    const std::string tag = fmt::format("[lembretes][{}]", nome);
    const LembretesCfg cfg = cfg_lembretes(cli);
    if (!verdadeiro(cfg["ativo"])) {
        const std::string linha = "desativado (clientes.json)";
        say(tag + " " + linha);
        return parou(Parada::desativado, linha);
    }
    const fs::path data = config::data_dir();
    if (!o.dry) {
        if (const auto hold = notify::hold_envio(data)) {
            const std::string linha =
                fmt::format("HOLD ativo -> lembretes SUSPENSOS (apague {} p/ religar)",
                            notify::notificador::texto_path(*hold));
            say(linha);
            return parou(Parada::suspenso, linha);
        }
    }
    // Real runs on one base take turns, so no (boleto, stage, channel) goes out twice.
    std::optional<platform::FileLock> trava;
    if (!o.dry && !billing::travar_para(cli, tag, trava, "lembretes")) {
        return parou(Parada::ocupado, billing::BASE_OCUPADA);
    }

    Candidatos lista = _fonte(cli)(cli);
    const common::Date hoje = common::local_today();
    const common::Date marco = marco_inicio(cli, cfg, data);
    int backlog = 0;
    Candidatos do_backlog;
    if (!o.todos && !o.teste_email) {
        // Moved over one by one, each list freeing as it goes: never all of them twice.
        Candidatos novos;
        while (!lista.empty()) {
            const auto lanc = data_lancamento(lista.front());
            (lanc && *lanc >= marco ? novos : do_backlog).push_back(std::move(lista.front()));
            lista.pop_front();
        }
        lista = std::move(novos);
        backlog = static_cast<int>(do_backlog.size());
    }

    auto st = notify::_state_lembretes(data, billing::identidade_base(cli));
    if (!o.dry && !o.teste_email) contar_interrompidos(st);
    const auto nomes_canais = canais(cfg);
    const bool usa_email =
        std::find(nomes_canais.begin(), nomes_canais.end(), "email") != nomes_canais.end() ||
        o.teste_email;
    // A bad email.env stops the run before anything is planned.
    if (usa_email && _email_cfg(cfg).value("modo", Json()) == "brevo") notify::smtp::smtp_cfg(data);
    const auto optout_email = notify::optout_set(notify::Canal::email, data);
    const auto optout_wa = notify::optout_set(notify::Canal::whatsapp, data);
    const std::int64_t max_atraso =
        o.todos ? MAX_ATRASO_BACKLOG : cfg["max_atraso_dias"].get<int>();
    const common::Feriados extras = feriados(cfg);

    // Exactly one row per candidate and acting channel: no copy while the list grows.
    std::vector<Motivo> motivos;
    motivos.reserve((lista.size() + do_backlog.size()) *
                    canais_ativos(nomes_canais, o.teste_email).size());
    auto [plano, sem_contato, sem_pagto, sem_valor, linha_invalida] =
        planejar(lista, nomes_canais, o.teste_email, hoje, cadencia(cfg), max_atraso, extras,
                 {&optout_email, &optout_wa}, st, motivos);
    for (const auto& c : do_backlog) {
        sem_envio(motivos, c, canais_ativos(nomes_canais, o.teste_email), std::nullopt,
                  Codigo::antes_marco);
    }
    // A real run keeps its reasons for the day; a test run's would hide them.
    const auto guardar_motivos = [&] {
        if (o.motivos) imprimir_motivos(tag, motivos, o.teste_email);
        if (o.dry || o.teste_email) return;
        try {
            gravar_motivos(data, nome, hoje, motivos);
        } catch (const std::exception& e) {
            say(fmt::format("{} motivos nao gravados: {}", tag, e.what()));
        }
    };
    std::map<std::string_view, std::map<int, int>> contagem;
    for (const size_t i : plano) ++contagem[nome_canal(motivos[i].canal)][*motivos[i].est];
    say(
        fmt::format("{} hoje {} | candidatos abertos: {} | A ENVIAR: {} | sem contato: {} | sem "
                    "forma de pagto: {}",
                    tag, common::iso(hoje), lista.size(), plano.size(), sem_contato, sem_pagto));
    for (const auto& canal : nomes_canais) {
        const auto it = contagem.find(canal);
        if (it == contagem.end()) continue;
        int n = 0;
        for (const auto& [est, k] : it->second) n += k;
        say(fmt::format("   {:<16} {}  ({})", canal, n, linha_estagios(it->second)));
    }
    for (const auto& [c, est] : sem_valor) {
        say(fmt::format(
            "   [!] BOL={} D{:+d}: valor R$ {} -> sem lembrete (valor zero ou negativo)",
            c->bid.value_or(0), est, brl(*c)));
    }
    for (const auto& [c, est, erro] : linha_invalida) {
        say(
            fmt::format("   [!] BOL={} D{:+d}: linha digitavel invalida no ERP ({}) -> o PDF vai "
                        "sem codigo de barras",
                        c->bid.value_or(0), est, erro));
    }
    if (o.teste_email) say(fmt::format("   *** MODO TESTE: email vai p/ {} ***", *o.teste_email));
    if (o.limite && *o.limite != 0) {
        if (plano.size() > static_cast<size_t>(*o.limite)) {
            for (size_t i = *o.limite; i < plano.size(); ++i) {
                motivos[plano[i]].codigo = Codigo::limite;
            }
            plano.resize(*o.limite);
        }
        say(fmt::format("   (--limit {}: enviando so' os {} primeiros)", *o.limite, plano.size()));
    }
    if (const common::DateTime agora = common::local_now();
        !o.dry && !o.force && !notify::em_horario(agora, extras)) {
        const auto feriado = common::feriado(agora.date, extras);
        const std::string linha =
            feriado
                ? fmt::format(
                      "feriado bancario ({}): bancos fechados, sem envios hoje; "
                      "--force p/ ignorar.",
                      *feriado)
                : fmt::format("fora do horario comercial (seg-sex {}h-{}h); --force p/ ignorar.",
                              notify::HORARIO.inicio, notify::HORARIO.fim);
        say(linha);
        for (const size_t i : plano) {
            motivos[i].codigo = feriado ? Codigo::feriado : Codigo::fora_horario;
        }
        guardar_motivos();
        return parou(Parada::fora_do_horario, linha);
    }

    const std::string modo = modo_wa(cfg);
    std::map<std::string_view, int> env{{EMAIL, 0}, {WHATSAPP, 0}};
    int wa_lote = 0, sem_whatsapp = 0;
    long wa_parado = 0;  // the Cloud API code that stopped the channel for this run
    const auto inicio = std::chrono::steady_clock::now();
    for (size_t i = 0; i < plano.size(); ++i) {
        if (common::parada_pedida()) break;  // the rest at the next start
        Motivo& m = motivos[plano[i]];
        const Entrada e{m.c, *m.est, nome_canal(m.canal)};
        const CandidatoPlano& c = *e.c;
        const std::string dest = destino(m, o.teste_email);
        if (o.dry) {
            say(fmt::format("   [dry] BOL={} D{:+d} {:<16} -> {} ({}, R$ {} venc {})",
                            c.bid.value_or(0), e.est, e.canal, dest,
                            texto_quando(c.venc, hoje, extras), brl(c),
                            notify::notificador::dia_mes(c.venc)));
            continue;
        }
        {
            // Every process's check, send and mark in turn: the cap and the store are read
            // right before the send, so two runs together neither exceed the cap nor
            // repeat.
            const auto envio = platform::FileLock::lock(data / "lembretes_envio.lock");
            const int cap = cfg[e.canal == "whatsapp" ? "cap_wa_dia" : "cap_email_dia"].get<int>();
            Codigo& codigo = m.codigo;
            if (notify::enviados_hoje(st, e.canal) >= cap) {
                codigo = Codigo::limite_dia;
                continue;
            }
            if (e.canal == "whatsapp" && wa_parado) {
                codigo = Codigo::canal_parado;
                continue;
            }
            if (!o.teste_email &&
                notify::ja(st, c.emp.value_or(0), c.bid.value_or(0), e.est, e.canal)) {
                say(fmt::format("   [{}] BOL={} D{:+d} -> {} : ja enviado", e.canal,
                                c.bid.value_or(0), e.est, dest));
                codigo = Codigo::ja_enviado;
                continue;
            }
            long codigo_wa = 0;
            const bool contado = enviar_registrando(e, dest, cfg, cli, hoje, modo,
                                                    o.teste_email.has_value(), st, codigo_wa);
            if (const ErroWaba* x = contado ? nullptr : erro_waba(codigo_wa)) {
                if (x->acao == AcaoWaba::parar_canal) {
                    wa_parado = codigo_wa;
                    codigo = Codigo::canal_parado;
                }
                if (x->acao == AcaoWaba::sem_whatsapp) {
                    ++sem_whatsapp;
                    codigo = Codigo::sem_whatsapp;
                }
            }
            if (contado || codigo == Codigo::envia) {
                codigo = contado ? Codigo::enviado : Codigo::falhou;
            }
            if (contado) ++env[e.canal];
        }
        if (i + 1 < plano.size()) pausar(e, modo, wa_lote);
    }
    if (o.dry) {
        guardar_motivos();
        return parou(Parada::dry);
    }

    Resultado r;
    r.segundos = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio)
            .count());
    r.email = env["email"];
    r.whatsapp = env["whatsapp"];
    r.enviados = r.email + r.whatsapp;
    r.restantes = static_cast<int>(plano.size()) - r.enviados;
    r.backlog = backlog;
    r.resumo = fmt::format(
        "{} enviados em {}s (email {}, WhatsApp {}); restam {} a enviar{}{}{}", r.enviados,
        r.segundos, r.email, r.whatsapp, r.restantes,
        backlog > 0 ? fmt::format("; {} do backlog ignorados (envio manual)", backlog) : "",
        sem_whatsapp > 0 ? fmt::format("; {} numero(s) sem WhatsApp", sem_whatsapp) : "",
        wa_parado ? fmt::format("; WhatsApp parado (Cloud API {})", wa_parado) : "");
    say(fmt::format("{} RESUMO: {}", tag, r.resumo));
    relatar_whatsapp(nome, wa_parado, r.whatsapp > 0);
    try {
        common::write_file(
            data / "lembretes_resumo.txt",
            fmt::format("{} | {}: {}", common::format_time(common::local_now(), "%d/%m %H:%M"),
                        nome, r.resumo));
    } catch (const std::exception&) {
        // The panel shows the previous summary.
    }
    guardar_motivos();
    if (r.enviados > 0 || o.notif_force) {
        _msg_popup("Agente de Cobranca - Lembretes\n\n" + r.resumo);
    }
    return r;
}

}  // namespace tervane::reminders
