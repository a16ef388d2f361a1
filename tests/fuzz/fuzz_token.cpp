// The token answer of both banks: the token taken, or a failure that names neither secret.
#include "apoio.h"
#include "banco_falso.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    fuzz::atender([&](std::string_view, std::string_view) { return fuzz::resposta(entrada, 200); });
    for (const char* banco : {billing::BANCO_C6, billing::BANCO_INTER}) {
        const auto cfg = fuzz::conta_falsa(banco);
        try {
            const auto tok = banco == std::string_view(billing::BANCO_C6)
                                 ? billing::token_c6(cfg)
                                 : billing::token_inter(cfg);
            if (tok.empty()) fuzz::achado("token vazio aceito");
        } catch (const std::exception& e) {
            fuzz::conferir(e, entrada, {fuzz::SEGREDO});
        }
    }
    billing::set_rede({});
    return 0;
}
