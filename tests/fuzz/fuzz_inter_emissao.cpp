// Inter's registration: the look-up page by seuNumero, the create answer and the detail
// polled after it, three answers separated by NUL bytes.
#include "apoio.h"
#include "banco_falso.h"
#include "billing/inter.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto f = fuzz::campos(entrada, 3);
    fuzz::atender([&](std::string_view metodo, std::string_view path) {
        if (metodo == "POST") return fuzz::resposta(f[1], 200);
        return path.find('?') != std::string_view::npos ? fuzz::resposta(f[0], 200)
                                                        : fuzz::resposta(f[2], 200);
    });
    try {
        const auto e = billing::emitir_inter(fuzz::conta_falsa(billing::BANCO_INTER), "tok-fuzz",
                                             fuzz::boleto_falso());
        if (e.nosso.empty()) fuzz::achado("emissao Inter aceita sem nosso numero");
    } catch (const std::exception& e) {
        // The request code is quoted as Inter gave it; the cycle masks its secrets in every
        // line it prints, so only the answer's own quotes are held to that here.
        fuzz::conferir(e, entrada);
    }
    billing::set_rede({});
    return 0;
}
