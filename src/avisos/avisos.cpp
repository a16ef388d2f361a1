#include "avisos/avisos.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <optional>

#include "agent/config/ajustes.h"
#include "avisos/config.h"
#include "avisos/dia.h"
#include "avisos/mensagens.h"
#include "common/calendario.h"
#include "common/fatos.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/mime.h"
#include "reminders/config.h"
#include "reminders/email.h"
#include "reminders/whatsapp.h"

namespace tervane::avisos {
namespace {

namespace fs = std::filesystem;

constexpr size_t FALHA_MAX = 200;
constexpr const char* PREFIXO_ASSUNTO = "Tervane Agent: ";

std::mutex guarda_mtx;
std::optional<Dia> guarda_dia;
fs::path guarda_pasta;

void guardar_fato(const common::Ocorrencia& o) {
    std::lock_guard lock(guarda_mtx);
    try {
        if (!guarda_dia) guarda_dia = abrir_dia(guarda_pasta);
        guardar(*guarda_dia, o, common::local_now());
    } catch (const std::exception& e) {
        guarda_dia.reset();  // opened again for the next fact
        common::say(fmt::format("[avisos][{}] fato nao guardado: {}", o.cliente,
                                common::prefix(e.what(), FALHA_MAX)));
    }
}

std::string nome_de(const Cliente& cli) {
    return reminders::_texto(cli.value("nome", common::Json()));
}

// One message to one client's channels.
struct Entrega {
    Dia& d;
    const Cliente& cli;
    const AvisosCfg& cfg;
    const std::string& nome;
    const common::DateTime& agora;
};

void dizer(const Entrega& e, std::string_view canal, std::string_view assunto,
           std::string_view como) {
    common::say(fmt::format("[avisos][{}] {} '{}': {}", e.nome, canal, assunto, como));
}

// True when the channel has it: taken, or perhaps taken with its answer lost.
bool por_email(const Entrega& e, const std::string& k, const Aviso& a) {
    std::string msg;
    reminders::LembretesCfg l;
    try {
        l = reminders::cfg_lembretes(e.cli);
        const auto rem = reminders::_remetente(l, &e.cli, std::nullopt);
        notify::Mensagem m;
        m.from = {rem.nome, rem.email};
        for (const auto& para : e.cfg.email) m.to.push_back({"", para});
        m.subject = PREFIXO_ASSUNTO + a.assunto;
        m.texto = a.texto;
        m.html = a.html;
        m.dominio_id = config::ajuste("MAIL_DOMINIO");
        msg = notify::monta_mime(m);
    } catch (const std::exception& x) {
        dizer(e, "email", a.assunto, "FALHOU: " + common::prefix(x.what(), FALHA_MAX));
        return false;
    }
    if (!intencao(e.d, k, e.agora)) return true;  // another process has it
    bool aceito = false;
    try {
        reminders::enviar_email_lembrete(msg, l, [&] {
            aceito = true;
            enviado(e.d, k);
        });
        if (!aceito) enviado(e.d, k);
        dizer(e, "email", a.assunto, fmt::format("enviado p/ {}", fmt::join(e.cfg.email, ", ")));
        return true;
    } catch (const notify::EnvioIncerto& x) {
        dizer(e, "email", a.assunto,
              "sem resposta; pode ter sido enviado, contado como enviado (" +
                  common::prefix(x.what(), FALHA_MAX) + ")");
        return true;
    } catch (const std::exception& x) {
        // Taken by the relay and not recorded: the intent still says it may have gone.
        if (aceito) return true;
        desistir(e.d, k);
        dizer(e, "email", a.assunto, "FALHOU: " + common::prefix(x.what(), FALHA_MAX));
        return false;
    }
}

bool por_whatsapp(const Entrega& e, const std::string& k, const Aviso& a) {
    reminders::LembretesCfg l;
    try {
        l = reminders::cfg_lembretes(e.cli);
    } catch (const std::exception& x) {
        dizer(e, "whatsapp", a.assunto, "FALHOU: " + common::prefix(x.what(), FALHA_MAX));
        return false;
    }
    if (!intencao(e.d, k, e.agora)) return true;  // another process has it
    const notify::Envio r = reminders::enviar_whatsapp_texto(l, e.cfg.whatsapp, a.texto);
    if (r.ok) {
        enviado(e.d, k);
        dizer(e, "whatsapp", a.assunto, "enviado p/ " + e.cfg.whatsapp);
        return true;
    }
    if (r.incerto) {
        dizer(e, "whatsapp", a.assunto,
              "sem resposta; pode ter sido enviado, contado como enviado");
        return true;
    }
    desistir(e.d, k);
    dizer(e, "whatsapp", a.assunto, "FALHOU: " + common::prefix(r.info, FALHA_MAX));
    return false;
}

// Each channel that has not had the message `chave` gets it; true once every one has.
bool entregar(const Entrega& e, const std::string& chave, const Aviso& a) {
    bool todos = true;
    if (!e.cfg.email.empty() && !ja_enviado(e.d, chave + "|email")) {
        todos = por_email(e, chave + "|email", a) && todos;
    }
    if (!e.cfg.whatsapp.empty() && !ja_enviado(e.d, chave + "|whatsapp")) {
        todos = por_whatsapp(e, chave + "|whatsapp", a) && todos;
    }
    return todos;
}

// Recorded as sent once for all channels: a day's summary with nothing to say.
void feito(Dia& d, const std::string& chave, const common::DateTime& agora) {
    intencao(d, chave, agora);
    enviado(d, chave);
}

void alertas(const Entrega& e) {
    const std::string hoje = common::iso(e.agora.date);
    for (const auto& p : problemas(e.d, e.nome)) {
        if (p.ativo) {
            // One alert a day per problem, once it has lasted past the threshold.
            if (p.segundos < e.cfg.alerta_horas * 3600LL || p.alertado == hoje) continue;
            if (entregar(e, fmt::format("alerta|{}|{}|{}", e.nome, p.chave, hoje),
                         aviso_alerta(e.nome, p))) {
                alertado(e.d, e.nome, p.chave, e.agora.date);
            }
        } else if (entregar(e, fmt::format("normal|{}|{}|{}", e.nome, p.chave, hoje),
                            aviso_normal(e.nome, p, e.agora))) {
            encerrar(e.d, e.nome, p.chave);
        }
    }
}

// A business day as the reminders see it: no weekend, no national nor local bank holiday.
bool dia_util(const Entrega& e) {
    common::Feriados locais;
    try {
        locais = reminders::feriados(reminders::cfg_lembretes(e.cli));
    } catch (const std::exception&) {
        // Settings the reminders refuse: the national calendar alone.
    }
    return common::dia_util(e.agora.date, locais);
}

void resumo(const Entrega& e) {
    if (!dia_util(e)) return;
    if (e.agora.hour * 60 + e.agora.minute < e.cfg.resumo_minuto) return;
    const std::string chave = fmt::format("resumo|{}|{}", e.nome, common::iso(e.agora.date));
    if (ja_enviado(e.d, chave)) return;
    const Resumo r{do_dia(e.d, e.nome, e.agora.date), vencidos_em_aberto(e.cli, e.agora.date)};
    if ((!vazio(r) || e.cfg.nada_hoje) &&
        !entregar(e, chave, aviso_resumo(e.nome, e.agora.date, r))) {
        return;  // the channels that refused get it at the next cycle
    }
    feito(e.d, chave, e.agora);
}

std::string destinatarios(const AvisosCfg& c) {
    std::vector<std::string> out;
    for (const auto& e : c.email) out.push_back(e + " (e-mail)");
    if (!c.whatsapp.empty()) out.push_back(c.whatsapp + " (WhatsApp)");
    return out.empty() ? "" : fmt::format("{}", fmt::join(out, ", "));
}

}  // namespace

void guardar_fatos(const fs::path& data) {
    {
        std::lock_guard lock(guarda_mtx);
        guarda_pasta = data;
        guarda_dia.reset();
    }
    common::set_guarda_fatos(guardar_fato);
}

void depois_do_ciclo(const std::vector<Cliente>& clientes, const fs::path& data, int intervalo) {
    const long long lacuna = std::max(2LL * intervalo, LACUNA_MIN_S);
    // Opened for the first client that has notices: a service with none loads no SQLite.
    std::optional<Dia> d;
    for (const auto& cli : clientes) {
        const std::string nome = nome_de(cli);
        try {
            const auto cfg = cfg_avisos(cli);
            if (!cfg) continue;
            if (!d) {
                d = abrir_dia(data);
                podar(*d, common::local_now());
            }
            const common::DateTime agora = common::local_now();
            contar_tempo(*d, nome, agora, lacuna);
            const Entrega e{*d, cli, *cfg, nome, agora};
            alertas(e);
            resumo(e);
        } catch (const std::exception& e) {
            common::say(fmt::format("[avisos][{}] {}", nome, common::prefix(e.what(), FALHA_MAX)));
        }
    }
}

std::string resumos_agora(const std::vector<Cliente>& clientes, const fs::path& data) {
    const common::DateTime agora = common::local_now();
    std::optional<Dia> d;
    std::error_code ec;
    std::string out;
    for (const auto& cli : clientes) {
        const std::string nome = nome_de(cli);
        out += fmt::format("===== resumo: {} =====\n", nome);
        try {
            const auto cfg = cfg_avisos(cli);
            const std::string para = cfg ? destinatarios(*cfg) : "";
            out += "Para: " +
                   (para.empty() ? "ninguem (sem \"avisos\" com email ou whatsapp em clientes.json)"
                                 : para) +
                   "\n";
            if (cfg) {
                out += fmt::format("Hora do resumo: {}; alerta apos {} h de falha\n",
                                   _hora_texto(cfg->resumo_minuto), cfg->alerta_horas);
            }
            // Read only: a dry look creates no file.
            if (!d && fs::exists(data / DIA_FILE, ec)) d = abrir_dia(data);
            const Resumo r{d ? do_dia(*d, nome, agora.date) : DoDia{},
                           vencidos_em_aberto(cli, agora.date)};
            if (vazio(r) && !(cfg && cfg->nada_hoje)) {
                out += "(nada hoje: nenhum resumo seria enviado)\n";
            } else {
                const Aviso a = aviso_resumo(nome, agora.date, r);
                out += fmt::format("Assunto: {}{}\n\n{}", PREFIXO_ASSUNTO, a.assunto, a.texto);
            }
            if (d) {
                for (const auto& p : problemas(*d, nome)) {
                    if (!p.ativo) continue;
                    out += fmt::format("Problema aberto ha {} min: {}: {}\n", p.segundos / 60,
                                       p.rotulo, p.texto);
                }
            }
        } catch (const std::exception& e) {
            out += fmt::format("[avisos][{}] {}\n", nome, common::prefix(e.what(), FALHA_MAX));
        }
        out += "\n";
    }
    return out;
}

}  // namespace tervane::avisos
