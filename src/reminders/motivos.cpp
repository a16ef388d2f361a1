#include "reminders/motivos.h"

#include <fmt/format.h>

#include <iterator>

#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/formatos.h"
#include "notify/wa_gateway.h"
#include "reminders/config.h"

namespace tervane::reminders {
namespace {

namespace fs = std::filesystem;

struct Descricao {
    std::string_view nome, texto;
};

// In the order of the codes.
constexpr Descricao MOTIVOS[] = {
    {"envia", "vai hoje"},
    {"enviado", "enviado"},
    {"ja_enviado", "este estagio ja foi enviado por este canal"},
    {"sem_estagio", "nenhum estagio da cadencia cai hoje"},
    {"atraso", "vencido alem do limite de atraso (max_atraso_dias)"},
    {"antes_marco", "lancado antes do marco de inicio (backlog: envio manual com --todos)"},
    {"sem_pagto", "sem forma de pagamento (nem PIX nem linha digitavel)"},
    {"sem_contato", "sem contato valido neste canal"},
    {"optout", "pagador na lista de opt-out deste canal"},
    {"valor", "valor do boleto nao e positivo"},
    {"limite_dia", "limite diario do canal atingido"},
    {"fora_horario", "fora do horario comercial (seg-sex 9h-18h)"},
    {"feriado", "feriado bancario: bancos fechados hoje"},
    {"limite", "fora do --limit desta execucao"},
    {"canal_parado", "WhatsApp parado nesta execucao por erro da Cloud API"},
    {"sem_whatsapp", "o numero nao recebe WhatsApp: peca outro numero ao pagador"},
    {"falhou", "o envio falhou; vai de novo na proxima execucao"},
};
static_assert(std::size(MOTIVOS) == static_cast<std::size_t>(Codigo::falhou) + 1);

constexpr std::string_view PASTA = "lembretes_motivos";

// The row's text, with a word on the boleto's broken line where the run checked it.
std::string texto_da_linha(const Motivo& m) {
    std::string t(texto_motivo(m.codigo));
    if (m.linha_invalida) t += " (linha digitavel invalida no ERP: sem codigo de barras)";
    return t;
}

std::string estagio(const Motivo& m) {
    return m.est ? fmt::format("D{:+d}", *m.est) : "";
}

// A field as a spreadsheet reads it: quoted when it holds the separator, a quote or a line
// break; ERP text that would start a formula is kept as text.
std::string campo(std::string v, bool texto = true) {
    if (texto && !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string::npos) {
        v.insert(0, "'");
    }
    if (v.find_first_of(";\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char ch : v) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + '"';
}

}  // namespace

std::string_view nome_codigo(Codigo codigo) {
    return MOTIVOS[static_cast<std::size_t>(codigo)].nome;
}

std::string_view texto_motivo(Codigo codigo) {
    return MOTIVOS[static_cast<std::size_t>(codigo)].texto;
}

std::string_view nome_canal(notify::Canal canal) {
    return canal == notify::Canal::email ? "email" : "whatsapp";
}

std::string destino(const Motivo& m, const std::optional<std::string>& teste) {
    if (!m.com_destino) return "";
    const CandidatoPlano& c = *m.c;
    if (m.canal == notify::Canal::email) {
        return teste ? *teste : common::strip(texto_ou_vazio(c, Texto::email));
    }
    return notify::wa::wa_num({texto(c, Texto::cel), texto(c, Texto::tel)}).value_or("");
}

fs::path arquivo_motivos(const fs::path& data, std::string_view nome, const common::Date& dia) {
    return data / PASTA /
           common::utf8_path(
               fmt::format("motivos_{}_{}.csv", _nome_arquivo(nome), common::iso(dia)));
}

void imprimir_motivos(std::string_view tag, const std::vector<Motivo>& linhas,
                      const std::optional<std::string>& teste) {
    common::say(fmt::format("{} motivos por boleto e canal ({}):", tag, linhas.size()));
    for (const auto& m : linhas) {
        const std::string d = destino(m, teste);
        const std::string dest = d.empty() ? "" : " -> " + d;
        common::say(fmt::format("   BOL={} {:<8} {:<4} {}: {}{}", m.c->bid.value_or(0),
                                nome_canal(m.canal), m.est ? estagio(m) : "-",
                                nome_codigo(m.codigo), texto_da_linha(m), dest));
    }
}

std::string _csv_motivos(std::string_view cliente, const common::Date& dia,
                         const std::vector<Motivo>& linhas) {
    std::string out =
        "\xEF\xBB\xBF"
        "data;cliente;empresa;boleto;documento;pagador;valor;vencimento;canal;destino;estagio;"
        "codigo;motivo\r\n";
    for (const auto& m : linhas) {
        const auto& c = *m.c;
        out += fmt::format("{};{};{};{};{};{};{};{};{};{};{};{};{}\r\n", notify::data_br(dia),
                           campo(std::string(cliente)), c.emp.value_or(0), c.bid.value_or(0),
                           campo(std::string(texto_ou_vazio(c, Texto::doc))),
                           campo(std::string(texto_ou_vazio(c, Texto::nome))), brl(c),
                           notify::data_br(c.venc), nome_canal(m.canal),
                           campo(destino(m, std::nullopt)), campo(estagio(m), false),
                           nome_codigo(m.codigo), texto_da_linha(m));
    }
    return out;
}

fs::path gravar_motivos(const fs::path& data, std::string_view nome, const common::Date& dia,
                        const std::vector<Motivo>& linhas) {
    const fs::path arquivo = arquivo_motivos(data, nome, dia);
    fs::create_directories(arquivo.parent_path());
    common::write_file(arquivo, _csv_motivos(nome, dia, linhas));
    // Only this program's files, by the date in their names.
    const std::string antes = common::iso(common::add_days(dia, -MOTIVOS_DIAS));
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(arquivo.parent_path(), ec)) {
        const std::string n = common::utf8_name(e.path().filename());
        if (n.size() < 15 || !n.starts_with("motivos_") || !n.ends_with(".csv")) continue;
        const std::string d = n.substr(n.size() - 14, 10);
        if (common::parse_iso_date(d) && d < antes) fs::remove(e.path(), ec);
    }
    return arquivo;
}

}  // namespace tervane::reminders
