// Inter's list of received charges, page after page.
#include "apoio.h"
#include "banco_falso.h"
#include "billing/inter.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    fuzz::atender([&](std::string_view, std::string_view) { return fuzz::resposta(entrada, 200); });
    try {
        (void)billing::consultar_inter(fuzz::conta_falsa(billing::BANCO_INTER), "tok-fuzz",
                                       {{2025, 3, 3}, {2025, 3, 10}});
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada, {fuzz::SEGREDO});
    }
    billing::set_rede({});
    return 0;
}
