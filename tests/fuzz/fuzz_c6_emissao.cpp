// C6's registration: the look-up by reference, then the create answer, two answers separated
// by a NUL byte. The number, line and PIX code taken, or a clear failure.
#include "apoio.h"
#include "banco_falso.h"
#include "billing/c6.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto f = fuzz::campos(entrada, 2);
    fuzz::atender([&](std::string_view metodo, std::string_view) {
        return metodo == "POST" ? fuzz::resposta(f[1], 201) : fuzz::resposta(f[0], 200);
    });
    try {
        const auto e = billing::emitir_c6(fuzz::conta_falsa(billing::BANCO_C6), "tok-fuzz",
                                          fuzz::boleto_falso());
        if (e.nosso.empty()) fuzz::achado("emissao C6 aceita sem nosso numero");
    } catch (const std::exception& e) {
        // The numbers are quoted as C6 gave them; the cycle masks its secrets in every line
        // it prints, so only the answer's own quotes are held to that here.
        fuzz::conferir(e, entrada);
    }
    billing::set_rede({});
    return 0;
}
