// ajustes.json: the load, every text setting and every bank URL the accounts would take.
#include "agent/config/ajustes.h"
#include "apoio.h"
#include "billing/conta.h"
#include "common/files.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto& pasta = fuzz::pasta();
    common::write_file(pasta / "ajustes.json", entrada);
    try {
        config::carregar_ajustes(pasta);
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada);
        return 0;
    }
    for (const char* k :
         {"CA_BUNDLE", "GW_HOST", "GW_PORT_SSH", "GRAPH_HOST", "RELAY_HOST", "RELAY_REMETENTE",
          "MAIL_DOMINIO", "REPLY_TO", "CONTATO", "ASSINATURA", "SENHA_PADRAO_BANCO"}) {
        (void)config::ajuste(k);
    }
    std::vector<std::string> bancos{"336", "077", "001"};
    for (const auto& [banco, urls] : config::hosts().items()) bancos.push_back(banco);
    for (const auto& banco : bancos) {
        for (const char* amb : {"H", "P", "X"}) {
            try {
                (void)billing::_host(banco, amb);
            } catch (const std::exception& e) {
                fuzz::conferir(e, entrada);
            }
        }
    }
    return 0;
}
