#include "platform/cauda.h"

namespace tervane::platform::detail {

Cauda fim_de(uint64_t tamanho, size_t n, const LerEm& ler_em) {
    const uint64_t desde = tamanho > n ? tamanho - n : 0;
    Cauda c;
    c.inicio = desde == 0;
    c.bytes.resize(static_cast<size_t>(tamanho - desde));
    size_t lido = 0;
    while (lido < c.bytes.size()) {
        const size_t k = ler_em(c.bytes.data() + lido, c.bytes.size() - lido, desde + lido);
        if (k == 0) break;  // cut shorter meanwhile
        lido += k;
    }
    c.bytes.resize(lido);
    return c;
}

}  // namespace tervane::platform::detail
