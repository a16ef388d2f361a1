// The charge sheet from a payer record as the ERP may hold it: name, documents, amount, due
// date, PIX code, the shop's heading and the digitable line, separated by NUL bytes.
#include "apoio.h"
#include "common/clock.h"
#include "common/decimal.h"
#include "notify/boleto_pdf.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto f = fuzz::campos(entrada, 8);
    notify::Candidato c;
    c.nome = f[0];
    c.doc_cli = f[1];
    c.doc = f[2];
    try {
        c.valor = common::parse_decimal(f[3]);
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada);
    }
    c.venc = common::parse_iso_date(f[4]).value_or(common::Date{2025, 3, 7});
    c.pix = f[5];
    c.linha = f[7];
    try {
        notify::gera_pdf(c, fuzz::pasta() / "ficha.pdf", f[6]);
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada);
        // What libharu itself refuses is a fault of ours; only the QR limits are the data's.
        if (std::string_view(e.what()).find("QR Code") == std::string_view::npos)
            fuzz::achado(std::string("ficha falhou: ") + e.what());
    }
    return 0;
}
