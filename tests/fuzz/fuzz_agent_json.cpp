// agent.json: read, its numbers, and the rewrite reading back as the same record.
#include "agent/config/clientes.h"
#include "apoio.h"
#include "common/files.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto& pasta = fuzz::pasta();
    common::write_file(pasta / "agent.json", fuzz::texto(dados, n));
    const config::AgentCfg cfg = config::_load_agent_cfg(pasta / "agent.json");
    if (!cfg.is_object()) fuzz::achado("agent.json lido sem ser um objeto");
    if (config::intervalo_de(cfg) < 1) fuzz::achado("intervalo abaixo de um segundo");
    (void)config::dias_de(cfg);
    (void)config::dias_max_de(cfg);
    config::_save_agent_cfg(pasta / "agent2.json", cfg);
    if (config::_load_agent_cfg(pasta / "agent2.json") != cfg) {
        fuzz::achado("agent.json regravado nao le de volta o mesmo registro");
    }
    return 0;
}
