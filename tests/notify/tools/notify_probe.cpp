// Drives the mail and gateway pieces from the end-to-end tests:
//   notify-probe mime <spec.json>                       message bytes on stdout
//   notify-probe smtp <data_dir> <spec.json> [espera]   {"ok", "info"} through email.env
//   notify-probe wa <data_dir> <to> <message_file> [tentativas [p1,p2...]]
//                                                       {"ok", "info", "pausas"}
//   notify-probe marca <data_dir> email|whatsapp|lembretes <emp> <bid0> <n>
// A spec is {"from": [name, addr], "to": [[name, addr]...], "cc", "bcc", "reply_to",
// "subject", "texto", "html", "anexos": [{"nome", "tipo", "arquivo"}], "dominio_id",
// "cabecalhos": [[name, value]...]}.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "agent/config/ajustes.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/json_text.h"
#include "notify/email_env.h"
#include "notify/envio_store.h"
#include "notify/mime.h"
#include "notify/smtp.h"
#include "notify/wa_gateway.h"

namespace {

using namespace tervane;
using common::Json;

notify::Endereco endereco(const Json& j) {
    return {j.at(0).get<std::string>(), j.at(1).get<std::string>()};
}

std::vector<notify::Endereco> enderecos(const Json& spec, const char* chave) {
    std::vector<notify::Endereco> out;
    for (const auto& j : spec.value(chave, Json::array())) out.push_back(endereco(j));
    return out;
}

std::string mensagem(const std::string& arquivo) {
    const Json spec = common::read_json_file(arquivo);
    notify::Mensagem m;
    m.from = endereco(spec.at("from"));
    m.to = enderecos(spec, "to");
    m.cc = enderecos(spec, "cc");
    m.bcc = enderecos(spec, "bcc");
    if (spec.contains("reply_to")) m.reply_to = endereco(spec["reply_to"]);
    m.subject = spec.value("subject", "");
    m.texto = spec.value("texto", "");
    m.html = spec.value("html", "");
    m.dominio_id = spec.value("dominio_id", "");
    for (const auto& a : spec.value("anexos", Json::array())) {
        m.anexos.push_back({a.at("nome").get<std::string>(), a.value("tipo", "application/pdf"),
                            common::read_file(a.at("arquivo").get<std::string>())});
    }
    for (const auto& h : spec.value("cabecalhos", Json::array())) {
        m.cabecalhos.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
    }
    return notify::monta_mime(m);
}

void resposta(const notify::Envio& r, Json extra = Json::object()) {
    Json j{{"ok", r.ok}, {"info", r.info}};
    j.update(extra);
    std::cout << j.dump() << "\n";
}

std::vector<double> pausas(const std::string& lista) {
    std::vector<double> out;
    size_t i = 0;
    while (i <= lista.size() && !lista.empty()) {
        const size_t fim = std::min(lista.find(',', i), lista.size());
        out.push_back(std::stod(lista.substr(i, fim - i)));
        i = fim + 1;
    }
    return out;
}

int marca(const std::vector<std::string>& a) {
    const auto emp = std::stoll(a[4]), bid0 = std::stoll(a[5]), n = std::stoll(a[6]);
    if (a[3] == "lembretes") {
        auto st = notify::_state_lembretes(a[2], "");
        for (long long i = 0; i < n; ++i) notify::marca(st, emp, bid0 + i, 0, "email");
        return 0;
    }
    auto st =
        notify::_state(a[3] == "email" ? notify::Canal::email : notify::Canal::whatsapp, a[2]);
    for (long long i = 0; i < n; ++i) notify::marca(st, emp, bid0 + i, "x@y.com");
    return 0;
}

int rodar(const std::vector<std::string>& a) {
    const std::string cmd = a.size() > 1 ? a[1] : "";
    if (cmd == "mime" && a.size() == 3) {
        const auto bytes = mensagem(a[2]);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (cmd == "smtp" && (a.size() == 4 || a.size() == 5)) {
        config::carregar_ajustes(a[2]);
        if (a.size() == 5) notify::smtp::set_espera(std::stol(a[4]));
        const auto cfg = notify::smtp::smtp_cfg(a[2]);
        resposta(notify::smtp::enviar(cfg, mensagem(a[3])));
        return 0;
    }
    if (cmd == "wa" && a.size() >= 5 && a.size() <= 7) {
        config::carregar_ajustes(a[2]);
        Json feitas = Json::array();
        common::set_sleeper([&](double s) { feitas.push_back(s); });
        const auto texto = common::read_file(a[4]);
        const auto r = a.size() == 5 ? notify::wa::enviar(a[3], texto)
                       : a.size() == 6
                           ? notify::wa::enviar(a[3], texto, std::stoi(a[5]))
                           : notify::wa::enviar(a[3], texto, std::stoi(a[5]), pausas(a[6]));
        resposta(r, {{"pausas", feitas}});
        return 0;
    }
    if (cmd == "marca" && a.size() == 7) return marca(a);
    std::cerr << "uso: notify-probe mime|smtp|wa|marca ...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return rodar(std::vector<std::string>(argv, argv + argc));
    } catch (const notify::smtp::ErroConfigEmail& e) {
        std::cerr << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "erro: " << e.what() << "\n";
        return 1;
    }
}
