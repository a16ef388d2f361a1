// email.env: the line parser, the file's checks and the STARTTLS switch.
#include "apoio.h"
#include "common/files.h"
#include "notify/email_env.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    (void)notify::smtp::_usa_starttls(notify::smtp::_parse_env(entrada));
    common::write_file(fuzz::pasta() / "email.env", entrada);
    try {
        const auto cfg = notify::smtp::smtp_cfg(fuzz::pasta());
        for (const char* k : {"SMTP_HOST", "SMTP_PORT", "SMTP_USER", "SMTP_PASS", "SMTP_FROM"}) {
            if (cfg.at(k).empty()) fuzz::achado(std::string("email.env aceito sem ") + k);
        }
    } catch (const std::exception& e) {
        fuzz::conferir(e, entrada);
    }
    return 0;
}
