#include "notify/notificador.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "agent/config/clientes.h"
#include "agent/config/paths.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/formatos.h"
#include "notify/optout.h"
#include "platform/argumentos.h"

namespace tervane::notify::notificador {
namespace {

int contagem(const std::string& flag, const std::string& v) {
    size_t usados = 0;
    int n = -1;
    try {
        n = std::stoi(v, &usados);
    } catch (const std::exception&) {
        usados = 0;
    }
    if (usados == 0 || usados != v.size() || n < 0) {
        throw std::runtime_error(
            fmt::format("{} precisa de um numero inteiro nao negativo, veio '{}'", flag, v));
    }
    return n;
}

}  // namespace

Flags ler_flags(const std::vector<std::string>& args,
                std::initializer_list<std::string_view> com_valor) {
    Flags f;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dry") f.dry = true;
        if (a == "--keep") f.keep = true;
        if (a == "--force") f.force = true;
        if (std::find(com_valor.begin(), com_valor.end(), a) == com_valor.end()) continue;
        if (i + 1 == args.size()) throw std::runtime_error(fmt::format("{} sem valor", a));
        const std::string& v = args[++i];
        if (a == "--teste") f.teste = v;
        if (a == "--cap") f.cap = contagem(a, v);
        if (a == "--limit") f.limit = contagem(a, v);
    }
    return f;
}

std::filesystem::path preparar() {
    const auto data = config::data_dir();
    config::carregar_ajustes(data);
    erp::set_fbclient(config::fbclient_do_processo(config::_load_agent_cfg(data / "agent.json")));
    return data;
}

bool em_hold(const std::filesystem::path& data) {
    const auto hold = hold_envio(data);
    if (hold) {
        common::say(fmt::format("HOLD ativo ({}) -> envio SUSPENSO. Remova o arquivo p/ religar.",
                                texto_path(*hold)));
    }
    return hold.has_value();
}

std::optional<platform::FileLock> travar_execucao(Canal canal, const std::filesystem::path& data) {
    const char* nome = canal == Canal::email ? "email_cobranca.lock" : "wa_cobranca.lock";
    auto trava = platform::FileLock::try_lock(data / nome);
    if (!trava) {
        common::say("outra execucao deste notificador esta enviando agora — nada a fazer");
    }
    return trava;
}

bool nao_cobra(const Candidato& c, std::string_view dest) {
    if (!sem_valor(c.valor)) return false;
    common::say(fmt::format("BOL={} -> {} : valor R$ {} -> nao enviado (valor zero ou negativo)",
                            c.bid.value_or(0), dest, brl(c.valor)));
    return true;
}

std::optional<std::string> impedimento(EnvioStore& st, const Candidato& c, bool teste, int cap) {
    if (!teste && ja_enviado(st, *c.emp, *c.bid)) return "ja enviado";
    if (enviados_hoje(st) >= cap) return "cap/dia atingido";
    return std::nullopt;
}

void contar_interrompidos(EnvioStore& st) {
    for (const auto& p : pendentes(st)) {
        common::say(
            fmt::format("BOL={} -> {} : pode ter sido enviado (execucao interrompida em "
                        "{}); contado como enviado",
                        p.bid, p.destino, p.ts));
        marca(st, p.emp, p.bid, p.contato);
    }
}

void avisar_sem_registro(size_t i, size_t n, const Candidato& c, const std::exception& e) {
    common::say(
        fmt::format("[{}/{}] BOL={} -> {} : ENVIADO, mas nao consegui registrar o envio "
                    "({}); parando os envios",
                    i, n, c.bid.value_or(0), c._to.value_or(""), e.what()));
}

int principal(int (*run)(const std::vector<std::string>&), int argc, char** argv) {
    try {
        return run(platform::argumentos(argc, argv));
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
}

std::optional<std::string> texto_ou_nulo(const erp::Value& v) {
    if (erp::is_null(v)) return std::nullopt;
    return erp::text(v);
}

std::vector<Candidato> candidatos(erp::Connection& conn, std::string_view extras,
                                  void (*completar)(Candidato&, const erp::Row&)) {
    const std::string sql = fmt::format(
        "SELECT b.BOL_EMPRESA, b.BOL_ID, b.BOL_DOCUMENTO, b.BOL_SACADO_NOME, "
        "b.BOL_SACADO_CNPJ_CPF, b.BOL_VALOR_DOCUMENTO, b.BOL_DT_VENCIMENTO, "
        "b.BOL_PIX_COPIA_COLA, b.BOL_LINHA_DIGITAVEL, {} "
        "FROM TB_BOLETO b LEFT JOIN TB_PESSOA p ON p.PES_CNPJ_CPF = b.BOL_SACADO_CNPJ_CPF "
        "WHERE b.BOL_STATUS = 'E' AND COALESCE(b.BOL_PIX_COPIA_COLA, '') <> '' "
        "AND b.BOL_DT_VENCIMENTO >= ? ORDER BY b.BOL_DT_VENCIMENTO, b.BOL_ID",
        extras);
    std::vector<Candidato> out;
    for (const auto& r : conn.query(sql, {common::local_today()})) {
        Candidato c;
        c.emp = erp::integer(r[0]);
        c.bid = erp::integer(r[1]);
        c.doc = texto_ou_nulo(r[2]);
        c.nome = texto_ou_nulo(r[3]);
        c.doc_cli = texto_ou_nulo(r[4]);
        c.valor = erp::decimal(r[5]);
        c.venc = std::get<common::Date>(r[6]);
        c.pix = texto_ou_nulo(r[7]);
        c.linha = texto_ou_nulo(r[8]);
        completar(c, r);
        out.push_back(std::move(c));
    }
    return out;
}

DoCliente candidatos_do_primeiro_cliente(std::vector<Candidato> (*consulta)(erp::Connection&)) {
    const auto clientes = config::carregar_clientes();
    if (clientes.empty()) throw std::runtime_error(config::sem_clientes());
    DoCliente out{.candidatos = {}, .feriados = config::feriados_locais(clientes.front())};
    auto conn = erp::db(clientes.front());
    out.candidatos = consulta(conn);
    conn.close();
    return out;
}

std::string texto_path(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return {u.begin(), u.end()};
}

std::string dia_mes(const common::Date& d) {
    return fmt::format("{:02}/{:02}", d.day, d.month);
}

}  // namespace tervane::notify::notificador
