// C6's answer to a bank-slip create: the number, line and PIX code taken, or a clear failure.
#include "apoio.h"
#include "banco_falso.h"
#include "billing/c6.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    fuzz::atender([&](std::string_view metodo, std::string_view) {
        // A look-up before the create finds nothing; the create gets the fuzzed answer.
        return metodo == "POST" ? fuzz::resposta(entrada, 201) : billing::Resposta{404, ""};
    });
    try {
        const auto e = billing::emitir_c6(fuzz::conta_falsa(billing::BANCO_C6), "tok-fuzz",
                                          fuzz::boleto_falso());
        if (e.nosso.empty()) fuzz::achado("emissao C6 aceita sem nosso numero");
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada, {fuzz::SEGREDO});
    }
    billing::set_rede({});
    return 0;
}
