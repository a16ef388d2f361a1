// libcrypto, loaded when a client certificate is first read. libcurl's libssl, loaded later,
// binds to this same library: the entry points here are not exported by the program.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/tardia.h"

namespace {
constexpr const char* BIBLIOTECA = "libcrypto.so.3";
}

TERVANE_TARDIA(BIBLIOTECA, BIO*, BIO_new_mem_buf, (const void* buf, int n), (buf, n))
TERVANE_TARDIA(BIBLIOTECA, int, BIO_free, (BIO * b), (b))
TERVANE_TARDIA(BIBLIOTECA, X509*, PEM_read_bio_X509,
               (BIO * b, X509** x, pem_password_cb* cb, void* u), (b, x, cb, u))
TERVANE_TARDIA(BIBLIOTECA, EVP_PKEY*, PEM_read_bio_PrivateKey,
               (BIO * b, EVP_PKEY** k, pem_password_cb* cb, void* u), (b, k, cb, u))
TERVANE_TARDIA(BIBLIOTECA, void, X509_free, (X509 * x), (x))
TERVANE_TARDIA(BIBLIOTECA, void, EVP_PKEY_free, (EVP_PKEY * k), (k))
TERVANE_TARDIA(BIBLIOTECA, const ASN1_TIME*, X509_get0_notBefore, (const X509* x), (x))
TERVANE_TARDIA(BIBLIOTECA, const ASN1_TIME*, X509_get0_notAfter, (const X509* x), (x))
TERVANE_TARDIA(BIBLIOTECA, int, ASN1_TIME_to_tm, (const ASN1_TIME* t, struct tm* tm), (t, tm))
TERVANE_TARDIA(BIBLIOTECA, int, X509_check_private_key, (const X509* x, const EVP_PKEY* k), (x, k))
