// clientes.json: the loader, then every reader of an entry that runs before the database.
#include "agent/config/clientes.h"
#include "apoio.h"
#include "avisos/config.h"
#include "billing/emitir.h"
#include "common/files.h"
#include "erp/db.h"
#include "reminders/config.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto& pasta = fuzz::pasta();
    common::write_file(pasta / "clientes.json", entrada);
    std::vector<config::Cliente> clientes;
    try {
        clientes = config::carregar_clientes(pasta, pasta);
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada);
        return 0;
    }
    for (auto& cli : clientes) {
        // The ERP's own connection file is a path chosen by the shop, not text to fuzz.
        cli.erase("backup_ini");
        const auto etapas = {
            +[](const config::Cliente& c) { (void)billing::texto_cliente(c, "nome"); },
            +[](const config::Cliente& c) { (void)config::_booleano(c, "prod", false); },
            +[](const config::Cliente& c) { (void)billing::bancos_do_cliente(c); },
            +[](const config::Cliente& c) {
                (void)billing::_parse_desde(c.value("emitir_desde", common::Json()));
            },
            +[](const config::Cliente& c) { (void)erp::conexao_cliente(c); },
            +[](const config::Cliente& c) { (void)config::feriados_locais(c); },
            +[](const config::Cliente& c) {
                const auto cfg = reminders::cfg_lembretes(c);
                (void)reminders::cadencia(cfg);
                (void)reminders::feriados(cfg);
                (void)reminders::_arquivo_marco(reminders::nome_cliente(c));
            },
            +[](const config::Cliente& c) { (void)avisos::cfg_avisos(c); },
            // What the configuration window writes back.
            +[](const config::Cliente& c) { (void)common::json_indent(c, common::Ascii::keep); },
        };
        for (const auto etapa : etapas) {
            try {
                etapa(cli);
            } catch (const std::exception& e) {
                fuzz::conferir(e, entrada);
            }
        }
    }
    return 0;
}
