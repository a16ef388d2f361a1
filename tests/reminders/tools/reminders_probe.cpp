// Drives the reminder messages from the end-to-end tests:
//   reminders-probe email <data_dir> <pedido.json>   builds the charge sheet and the e-mail, sends
//   it reminders-probe wa <data_dir> <pedido.json>      sends the WhatsApp reminder
// A request is {"candidato": {...}, "cliente": {...}, "hoje": "YYYY-MM-DD", "para" or "to",
// "sem_cliente": true to resolve the sender without the client}. The answer on stdout is
// {"ok", "info", "saida": [progress lines]}.
#include <iostream>
#include <string>
#include <vector>

#include "agent/config/ajustes.h"
#include "candidato_json.h"
#include "common/files.h"
#include "common/output.h"
#include "notify/boleto_pdf.h"
#include "notify/email_env.h"
#include "reminders/email.h"
#include "reminders/whatsapp.h"

namespace {

using namespace tervane;
using common::Json;

Json rodar(const std::string& cmd, const Json& pedido) {
    const auto c = teste::candidato_json(pedido.at("candidato"));
    const Json cli = pedido.value("cliente", Json::object());
    const auto cfg = reminders::cfg_lembretes(cli);
    const auto hoje = teste::data_json(pedido.at("hoje").get<std::string>());
    if (cmd == "wa") {
        const auto r =
            reminders::enviar_whatsapp(cfg, pedido.at("to").get<std::string>(), c, c.venc, hoje);
        return {{"ok", r.ok}, {"info", r.info}};
    }
    std::string pdf = notify::ficha_pdf(c, pedido.contains("loja")
                                               ? std::optional(pedido["loja"].get<std::string>())
                                               : std::nullopt);
    const std::string msg = reminders::monta_email_lembrete(
        c, pedido.at("para").get<std::string>(), std::move(pdf), c.venc, hoje, cfg,
        pedido.value("sem_cliente", false) ? nullptr : &cli);
    reminders::enviar_email_lembrete(msg, cfg);
    return {{"ok", true}, {"info", ""}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv, argv + argc);
    if (a.size() != 4 || (a[1] != "email" && a[1] != "wa")) {
        std::cerr << "uso: reminders-probe email|wa <data_dir> <pedido.json>\n";
        return 2;
    }
    Json saida = Json::array();
    common::set_output_sink([&](std::string_view l) { saida.push_back(std::string(l)); });
    Json r;
    try {
        config::carregar_ajustes(a[2]);
        r = rodar(a[1], common::read_json_file(a[3]));
    } catch (const notify::smtp::ErroConfigEmail& e) {
        r = {{"ok", false}, {"info", e.what()}, {"fatal", true}};
    } catch (const std::exception& e) {
        r = {{"ok", false}, {"info", e.what()}};
    }
    common::set_output_sink({});
    r["saida"] = saida;
    std::cout << r.dump() << "\n";
    return 0;
}
