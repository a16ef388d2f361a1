// The ERP's Backup.ini (Latin-1): the keys a client leaves to it, alone and beside its own.
#include "apoio.h"
#include "common/files.h"
#include "erp/db.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto ini = fuzz::pasta() / "Backup.ini";
    common::write_file(ini, entrada);
    const common::Json clientes[] = {
        {{"backup_ini", ini.string()}},
        {{"backup_ini", ini.string()}, {"host", "srv"}, {"password", "s3nha"}},
    };
    for (const auto& cli : clientes) {
        try {
            const auto c = erp::conexao_cliente(cli);
            if (c.host.empty()) fuzz::achado("conexao sem host");
        } catch (const std::exception& e) {
            fuzz::conferir(e, entrada);
        }
    }
    return 0;
}
