#pragma once
// Which certificates a TLS peer is checked against, for every HTTPS and SMTP connection.
// Linux: the CA path libcurl was built with (each root read when a chain needs it, not the
// whole bundle per connection), else its CA bundle. Windows: the system's certificate store
// (the Windows libcurl carries no CA file of its own). A private CA (CA_BUNDLE) is trusted
// beside them: libcurl takes one bundle, which would replace the system's roots, so without
// a CA path the bundle and the extra file go into one PEM text handed over in memory.
#include <curl/curl.h>

#include <string>

namespace tervane::platform {

// The PEM file `extra`, after the bundle libcurl was built with when it has no CA path; ""
// when `extra` is empty (the system's own roots stay in force). Throws naming `extra` when
// it cannot be read.
std::string raizes_com(const std::string& extra);

// Certificate and host name checked against the system's roots and `raizes` (from
// raizes_com). The first option libcurl refuses, else CURLE_OK.
CURLcode verificar_par(CURL* h, const std::string& raizes);

}  // namespace tervane::platform
