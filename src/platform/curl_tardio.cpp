// libcurl's entry points, resolved from the system's library at their first call instead of
// when the program starts: a service with nothing to send never maps libcurl and the tree of
// libraries it pulls in (TLS, LDAP, Kerberos, HTTP/2 ...), which is most of its idle memory.
// When the library cannot be loaded every entry point answers with its own failure value.
#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

#include "platform/dynlib.h"
#include "platform/program_dir.h"

namespace {

struct Api {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    curl_version_info_data* (*version_info)(CURLversion);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
};

template <typename F>
void resolver(void* lib, F& destino, const char* nome) {
    destino = reinterpret_cast<F>(tervane::platform::library_symbol(lib, nome));
}

// nullptr when the library or one of its entry points is missing.
const Api* api() {
    static Api a{};
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            void* lib = tervane::platform::load_library(tervane::platform::libcurl_file());
            resolver(lib, a.global_init, "curl_global_init");
            resolver(lib, a.easy_init, "curl_easy_init");
            resolver(lib, a.easy_cleanup, "curl_easy_cleanup");
            resolver(lib, a.easy_reset, "curl_easy_reset");
            resolver(lib, a.easy_setopt, "curl_easy_setopt");
            resolver(lib, a.easy_perform, "curl_easy_perform");
            resolver(lib, a.easy_getinfo, "curl_easy_getinfo");
            resolver(lib, a.easy_strerror, "curl_easy_strerror");
            resolver(lib, a.slist_append, "curl_slist_append");
            resolver(lib, a.slist_free_all, "curl_slist_free_all");
            resolver(lib, a.url, "curl_url");
            resolver(lib, a.url_cleanup, "curl_url_cleanup");
            resolver(lib, a.url_set, "curl_url_set");
            resolver(lib, a.version_info, "curl_version_info");
            resolver(lib, a.share_init, "curl_share_init");
            resolver(lib, a.share_setopt, "curl_share_setopt");
            resolver(lib, a.share_cleanup, "curl_share_cleanup");
            ok = a.global_init && a.easy_init && a.easy_cleanup && a.easy_reset && a.easy_setopt &&
                 a.easy_perform && a.easy_getinfo && a.easy_strerror && a.slist_append &&
                 a.slist_free_all && a.url && a.url_cleanup && a.url_set && a.version_info &&
                 a.share_init && a.share_setopt && a.share_cleanup;
        } catch (const std::exception&) {
            ok = false;
        }
    });
    return ok ? &a : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const Api* a = api();
    return a ? a->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const Api* a = api();
    return a ? a->easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* h) {
    if (const Api* a = api(); a && h) a->easy_cleanup(h);
}

void curl_easy_reset(CURL* h) {
    if (const Api* a = api(); a && h) a->easy_reset(h);
}

// The option's number tells the kind of its one argument, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* h, CURLoption opcao, ...) {
    const Api* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, opcao);
    CURLcode rc;
    if (opcao < CURLOPTTYPE_OBJECTPOINT) {
        rc = a->easy_setopt(h, opcao, va_arg(args, long));
    } else if (opcao < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = a->easy_setopt(h, opcao, va_arg(args, void*));
    } else if (opcao < CURLOPTTYPE_OFF_T) {
        rc = a->easy_setopt(h, opcao, va_arg(args, void (*)()));
    } else if (opcao < CURLOPTTYPE_BLOB) {
        rc = a->easy_setopt(h, opcao, va_arg(args, curl_off_t));
    } else {
        rc = a->easy_setopt(h, opcao, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* h) {
    const Api* a = api();
    return a ? a->easy_perform(h) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    const Api* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* destino = va_arg(args, void*);  // every query writes through one pointer
    va_end(args);
    return a->easy_getinfo(h, info, destino);
}

const char* curl_easy_strerror(CURLcode rc) {
    const Api* a = api();
    return a ? a->easy_strerror(rc) : "libcurl nao pode ser carregada";
}

curl_slist* curl_slist_append(curl_slist* lista, const char* texto) {
    const Api* a = api();
    return a ? a->slist_append(lista, texto) : nullptr;
}

void curl_slist_free_all(curl_slist* lista) {
    if (const Api* a = api(); a && lista) a->slist_free_all(lista);
}

CURLU* curl_url() {
    const Api* a = api();
    return a ? a->url() : nullptr;
}

void curl_url_cleanup(CURLU* u) {
    if (const Api* a = api(); a && u) a->url_cleanup(u);
}

CURLUcode curl_url_set(CURLU* u, CURLUPart parte, const char* texto, unsigned int flags) {
    const Api* a = api();
    return a ? a->url_set(u, parte, texto, flags) : CURLUE_OUT_OF_MEMORY;
}

curl_version_info_data* curl_version_info(CURLversion versao) {
    const Api* a = api();
    return a ? a->version_info(versao) : nullptr;
}

CURLSH* curl_share_init() {
    const Api* a = api();
    return a ? a->share_init() : nullptr;
}

// As libcurl reads them: what to share as an int, the lock callbacks, the callbacks' pointer.
CURLSHcode curl_share_setopt(CURLSH* sh, CURLSHoption opcao, ...) {
    const Api* a = api();
    if (!a) return CURLSHE_NOT_BUILT_IN;
    va_list args;
    va_start(args, opcao);
    CURLSHcode rc;
    if (opcao == CURLSHOPT_SHARE || opcao == CURLSHOPT_UNSHARE) {
        rc = a->share_setopt(sh, opcao, va_arg(args, int));
    } else if (opcao == CURLSHOPT_LOCKFUNC) {
        rc = a->share_setopt(sh, opcao, va_arg(args, curl_lock_function));
    } else if (opcao == CURLSHOPT_UNLOCKFUNC) {
        rc = a->share_setopt(sh, opcao, va_arg(args, curl_unlock_function));
    } else {
        rc = a->share_setopt(sh, opcao, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLSHcode curl_share_cleanup(CURLSH* sh) {
    const Api* a = api();
    return a && sh ? a->share_cleanup(sh) : CURLSHE_INVALID;
}

}  // extern "C"
