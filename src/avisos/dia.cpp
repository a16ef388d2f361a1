#include "avisos/dia.h"

#include <fmt/format.h>

#include <algorithm>

#include "notify/sqlite_arquivo.h"

namespace tervane::avisos {
namespace {

using namespace notify::sqlite;
using common::Fato;
using common::Ocorrencia;

constexpr const char* TABELAS[] = {
    "CREATE TABLE IF NOT EXISTS feitos (cliente TEXT, fato TEXT, chave TEXT, dia TEXT, "
    "valor TEXT, multa TEXT, juros TEXT, rotulo TEXT, texto TEXT, ts TEXT, "
    "PRIMARY KEY (cliente, fato, chave))",
    "CREATE TABLE IF NOT EXISTS aguardando (cliente TEXT, chave TEXT, rotulo TEXT, texto TEXT, "
    "primeiro TEXT, ultimo TEXT, PRIMARY KEY (cliente, chave))",
    "CREATE TABLE IF NOT EXISTS falhas (cliente TEXT, dia TEXT, chave TEXT, rotulo TEXT, "
    "texto TEXT, primeiro TEXT, ultimo TEXT, PRIMARY KEY (cliente, dia, chave))",
    "CREATE TABLE IF NOT EXISTS problemas (cliente TEXT, chave TEXT, rotulo TEXT, texto TEXT, "
    "fazer TEXT, primeiro TEXT, ultimo TEXT, contado_ate TEXT, segundos INT, ativo INT, "
    "alertado TEXT, PRIMARY KEY (cliente, chave))",
    "CREATE TABLE IF NOT EXISTS envios (chave TEXT PRIMARY KEY, estado TEXT, ts TEXT)",
};

std::string ts(const common::DateTime& t) {
    return common::format_time(t, "%Y-%m-%d %H:%M:%S");
}

common::DateTime ler_ts(const std::string& s) {
    common::DateTime t;
    if (s.size() < 19) return t;
    if (const auto d = common::parse_iso_date(std::string_view(s).substr(0, 10))) t.date = *d;
    const auto num = [&](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    t.hour = num(11);
    t.minute = num(14);
    t.second = num(17);
    return t;
}

const char* nome_fato(Fato f) {
    switch (f) {
        case Fato::emitido:
            return "emitido";
        case Fato::baixado:
            return "baixado";
        case Fato::lembrete:
            return "lembrete";
        case Fato::nao_emitido:
            return "nao_emitido";
        case Fato::aviso:
            return "aviso";
        case Fato::falhou:
            return "falhou";
        case Fato::normal:
            return "normal";
    }
    return "";
}

void feito(sqlite3* db, const Ocorrencia& o, const std::string& chave, const std::string& dia,
           const std::string& agora) {
    const std::string valor = common::decimal_text(o.valor), multa = common::decimal_text(o.multa),
                      juros = common::decimal_text(o.juros);
    executar(db,
             "INSERT OR IGNORE INTO feitos (cliente, fato, chave, dia, valor, multa, juros, "
             "rotulo, texto, ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {std::string_view(o.cliente), std::string_view(nome_fato(o.fato)),
              std::string_view(chave), std::string_view(dia), std::string_view(valor),
              std::string_view(multa), std::string_view(juros), std::string_view(o.rotulo),
              std::string_view(o.texto), std::string_view(agora)});
}

void falhou(sqlite3* db, const Ocorrencia& o, const std::string& dia, const std::string& agora) {
    const std::string_view cli(o.cliente), chave(o.chave), rotulo(o.rotulo), texto(o.texto),
        fazer(o.fazer), t(agora);
    executar(db,
             "INSERT INTO falhas (cliente, dia, chave, rotulo, texto, primeiro, ultimo) VALUES "
             "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT (cliente, dia, chave) DO UPDATE SET "
             "rotulo = excluded.rotulo, texto = excluded.texto, ultimo = excluded.ultimo",
             {cli, std::string_view(dia), chave, rotulo, texto, t, t});
    executar(db,
             "INSERT INTO problemas (cliente, chave, rotulo, texto, fazer, primeiro, ultimo, "
             "contado_ate, segundos, ativo, alertado) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 1, '') "
             "ON CONFLICT (cliente, chave) DO UPDATE SET rotulo = excluded.rotulo, "
             "texto = excluded.texto, fazer = excluded.fazer, ultimo = excluded.ultimo, "
             "ativo = 1",
             {cli, chave, rotulo, texto, fazer, t, t, t});
}

void normal(sqlite3* db, const Ocorrencia& o) {
    const std::vector<Param> chave{std::string_view(o.cliente), std::string_view(o.chave)};
    // An alerted problem stays until its end is told; any other is simply over.
    executar(db,
             "UPDATE problemas SET ativo = 0 WHERE cliente = ? AND chave = ? AND alertado <> ''",
             chave);
    executar(db, "DELETE FROM problemas WHERE cliente = ? AND chave = ? AND alertado = ''", chave);
}

common::DateTime horas_antes(common::DateTime t, int horas) {
    int hora = t.hour - horas, dias = 0;
    for (; hora < 0; hora += 24) --dias;
    t.hour = hora;
    t.date = common::add_days(t.date, dias);
    return t;
}

Decimal decimal(const std::string& s) {
    return common::parse_decimal(s).value_or(Decimal(0));
}

std::vector<Linha> linhas_de(sqlite3* db, const char* sql, const std::vector<Param>& params) {
    std::vector<Linha> out;
    for (const auto& r : linhas(db, sql, params)) {
        Linha l;
        l.rotulo = r[0];
        l.texto = r[1];
        l.primeiro = ler_ts(r[2]);
        l.ultimo = ler_ts(r[3]);
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

long long segundos_entre(const common::DateTime& a, const common::DateTime& b) {
    const auto s = [](const common::DateTime& t) {
        return static_cast<long long>(t.hour) * 3600 + t.minute * 60 + t.second;
    };
    return static_cast<long long>(common::days_between(a.date, b.date)) * 86400 + s(b) - s(a);
}

Dia abrir_dia(const std::filesystem::path& data) {
    return {abrir(
        data / DIA_FILE, [](sqlite3* db) { return tem_tabela(db, "envios"); },
        [](sqlite3* db) {
            for (const char* t : TABELAS) executar(db, t);
        })};
}

void guardar(Dia& d, const Ocorrencia& o, const common::DateTime& agora) {
    sqlite3* db = d.db.get();
    const std::string dia = common::iso(agora.date), t = ts(agora);
    transacao(db, [&] {
        switch (o.fato) {
            case Fato::emitido:
                feito(db, o, o.chave, dia, t);
                executar(db, "DELETE FROM aguardando WHERE cliente = ? AND chave = ?",
                         {std::string_view(o.cliente), std::string_view(o.chave)});
                break;
            case Fato::baixado:
            case Fato::lembrete:
                feito(db, o, o.chave, dia, t);
                break;
            case Fato::aviso:
                feito(db, o, o.chave + "|" + dia, dia, t);  // once a day
                break;
            case Fato::nao_emitido:
                executar(db,
                         "INSERT INTO aguardando (cliente, chave, rotulo, texto, primeiro, "
                         "ultimo) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (cliente, chave) DO "
                         "UPDATE SET texto = excluded.texto, ultimo = excluded.ultimo",
                         {std::string_view(o.cliente), std::string_view(o.chave),
                          std::string_view(o.rotulo), std::string_view(o.texto),
                          std::string_view(t), std::string_view(t)});
                break;
            case Fato::falhou:
                falhou(db, o, dia, t);
                break;
            case Fato::normal:
                normal(db, o);
                break;
        }
    });
}

DoDia do_dia(Dia& d, const std::string& cliente, const common::Date& dia) {
    sqlite3* db = d.db.get();
    const std::string hoje = common::iso(dia);
    const std::vector<Param> chave{std::string_view(cliente), std::string_view(hoje)};
    DoDia out;
    for (const auto& r :
         linhas(db,
                "SELECT fato, valor, multa, juros, rotulo FROM feitos WHERE cliente = ? AND "
                "dia = ? AND fato IN ('emitido', 'baixado', 'lembrete')",
                chave)) {
        if (r[0] == "lembrete") {
            ++out.lembretes[r[4]];
            continue;
        }
        Contagem& c = r[0] == "emitido" ? out.emitidos : out.baixados;
        ++c.n;
        c.total += decimal(r[1]);
        c.multa += decimal(r[2]);
        c.juros += decimal(r[3]);
    }
    out.aguardando = linhas_de(db,
                               "SELECT rotulo, texto, primeiro, ultimo FROM aguardando WHERE "
                               "cliente = ? AND substr(ultimo, 1, 10) = ? ORDER BY chave",
                               chave);
    out.falhas = linhas_de(db,
                           "SELECT rotulo, texto, primeiro, ultimo FROM falhas WHERE cliente = ? "
                           "AND dia = ? ORDER BY primeiro, chave",
                           chave);
    out.avisos = linhas_de(db,
                           "SELECT rotulo, texto, ts, ts FROM feitos WHERE cliente = ? AND "
                           "dia = ? AND fato = 'aviso' ORDER BY chave",
                           chave);
    return out;
}

void contar_tempo(Dia& d, const std::string& cliente, const common::DateTime& agora,
                  long long lacuna) {
    sqlite3* db = d.db.get();
    const std::string t = ts(agora);
    transacao(db, [&] {
        for (const auto& r : linhas(db,
                                    "SELECT chave, contado_ate FROM problemas WHERE cliente = ? "
                                    "AND ativo = 1",
                                    {std::string_view(cliente)})) {
            // A gap longer than `lacuna` is time the agent was not running.
            long long mais = segundos_entre(ler_ts(r[1]), agora);
            if (mais < 0 || mais > lacuna) mais = 0;
            executar(db,
                     "UPDATE problemas SET segundos = segundos + ?, contado_ate = ? WHERE "
                     "cliente = ? AND chave = ?",
                     {std::int64_t{mais}, std::string_view(t), std::string_view(cliente),
                      std::string_view(r[0])});
        }
    });
}

std::vector<Problema> problemas(Dia& d, const std::string& cliente) {
    std::vector<Problema> out;
    for (const auto& r :
         linhas(d.db.get(),
                "SELECT chave, rotulo, texto, fazer, primeiro, ultimo, segundos, ativo, alertado "
                "FROM problemas WHERE cliente = ? ORDER BY primeiro, chave",
                {std::string_view(cliente)})) {
        Problema p;
        p.chave = r[0];
        p.rotulo = r[1];
        p.texto = r[2];
        p.fazer = r[3];
        p.primeiro = ler_ts(r[4]);
        p.ultimo = ler_ts(r[5]);
        p.segundos = std::stoll(r[6].empty() ? "0" : r[6]);
        p.ativo = r[7] == "1";
        p.alertado = r[8];
        out.push_back(std::move(p));
    }
    return out;
}

void alertado(Dia& d, const std::string& cliente, const std::string& chave,
              const common::Date& dia) {
    const std::string hoje = common::iso(dia);
    executar(d.db.get(), "UPDATE problemas SET alertado = ? WHERE cliente = ? AND chave = ?",
             {std::string_view(hoje), std::string_view(cliente), std::string_view(chave)});
}

void encerrar(Dia& d, const std::string& cliente, const std::string& chave) {
    executar(d.db.get(), "DELETE FROM problemas WHERE cliente = ? AND chave = ? AND ativo = 0",
             {std::string_view(cliente), std::string_view(chave)});
}

bool ja_enviado(Dia& d, const std::string& chave) {
    return executar(d.db.get(), "SELECT COUNT(*) FROM envios WHERE chave = ?",
                    {std::string_view(chave)}) > 0;
}

bool intencao(Dia& d, const std::string& chave, const common::DateTime& agora) {
    const std::string t = ts(agora);
    return executar(d.db.get(),
                    "INSERT OR IGNORE INTO envios (chave, estado, ts) VALUES (?, 'intencao', ?) "
                    "RETURNING 1",
                    {std::string_view(chave), std::string_view(t)}) == 1;
}

void enviado(Dia& d, const std::string& chave) {
    executar(d.db.get(), "UPDATE envios SET estado = 'enviado' WHERE chave = ?",
             {std::string_view(chave)});
}

void desistir(Dia& d, const std::string& chave) {
    executar(d.db.get(), "DELETE FROM envios WHERE chave = ?", {std::string_view(chave)});
}

void podar(Dia& d, const common::DateTime& agora) {
    sqlite3* db = d.db.get();
    const std::string corte = common::iso(common::add_days(agora.date, -GUARDA_DIAS));
    const std::string t_esquecer = ts(horas_antes(agora, ESQUECER_PROBLEMA_H));
    transacao(db, [&] {
        executar(db, "DELETE FROM feitos WHERE dia < ?", {std::string_view(corte)});
        executar(db, "DELETE FROM falhas WHERE dia < ?", {std::string_view(corte)});
        executar(db, "DELETE FROM aguardando WHERE ultimo < ?", {std::string_view(corte)});
        executar(db, "DELETE FROM envios WHERE ts < ?", {std::string_view(corte)});
        executar(db, "DELETE FROM problemas WHERE ultimo < ?", {std::string_view(t_esquecer)});
    });
}

}  // namespace tervane::avisos
