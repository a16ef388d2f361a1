// libsodium, loaded when a protected value is first sealed or opened.
// Its headers mark every declaration exported unless told the definitions are the program's
// own, which these stand-ins are (and unexported: see tardia.h).
#define SODIUM_STATIC
#include <sodium.h>

#include "platform/tardia.h"

namespace {
constexpr const char* BIBLIOTECA = "libsodium.so.23";
}

TERVANE_TARDIA(BIBLIOTECA, int, sodium_init, (void), ())
TERVANE_TARDIA(BIBLIOTECA, void, sodium_memzero, (void* const p, const size_t n), (p, n))
TERVANE_TARDIA(BIBLIOTECA, void, randombytes_buf, (void* const p, const size_t n), (p, n))
TERVANE_TARDIA(BIBLIOTECA, int, crypto_generichash,
               (unsigned char* out, size_t n, const unsigned char* in, unsigned long long m,
                const unsigned char* chave, size_t k),
               (out, n, in, m, chave, k))
TERVANE_TARDIA(BIBLIOTECA, int, crypto_secretbox_easy,
               (unsigned char* c, const unsigned char* m, unsigned long long n,
                const unsigned char* nonce, const unsigned char* k),
               (c, m, n, nonce, k))
TERVANE_TARDIA(BIBLIOTECA, int, crypto_secretbox_open_easy,
               (unsigned char* m, const unsigned char* c, unsigned long long n,
                const unsigned char* nonce, const unsigned char* k),
               (m, c, n, nonce, k))
TERVANE_TARDIA(BIBLIOTECA, char*, sodium_bin2base64,
               (char* const b64, const size_t max, const unsigned char* const bin, const size_t n,
                const int variante),
               (b64, max, bin, n, variante))
TERVANE_TARDIA(BIBLIOTECA, int, sodium_base642bin,
               (unsigned char* const bin, const size_t max, const char* const b64, const size_t n,
                const char* const ignorar, size_t* const tamanho, const char** const fim,
                const int variante),
               (bin, max, b64, n, ignorar, tamanho, fim, variante))
