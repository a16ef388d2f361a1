// C6's paid list, page after page: every charge read or a clear failure, in bounded time.
#include <cstdlib>

#include "apoio.h"
#include "banco_falso.h"
#include "billing/c6.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    // The first paid answer is kept under the data folder: the scratch folder stands in.
    static const bool pasta = setenv("PROGRAMDATA", fuzz::pasta().c_str(), 1) == 0;
    (void)pasta;
    fuzz::atender([&](std::string_view, std::string_view) { return fuzz::resposta(entrada, 200); });
    try {
        (void)billing::consultar_c6(fuzz::conta_falsa(billing::BANCO_C6), "tok-fuzz",
                                    {{2025, 3, 3}, {2025, 3, 10}});
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada, {fuzz::SEGREDO});
    }
    billing::set_rede({});
    return 0;
}
