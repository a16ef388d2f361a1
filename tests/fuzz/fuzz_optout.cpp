// The two opt-out lists: every entry in the form the senders compare against.
#include <algorithm>

#include "apoio.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/optout.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const auto entrada = fuzz::texto(dados, n);
    const auto& pasta = fuzz::pasta();
    common::write_file(pasta / "email_optout.txt", entrada);
    common::write_file(pasta / "wa_optout.txt", entrada);
    common::set_output_sink([](std::string_view) {});
    for (const auto& e : notify::optout_set(notify::Canal::email, pasta)) {
        if (e.find('@') == std::string::npos || e != common::lower(common::strip(e)) ||
            common::drop_invalid_utf8(e) != e)
            fuzz::achado("entrada de email_optout.txt fora da forma: " + e);
    }
    for (const auto& e : notify::optout_set(notify::Canal::whatsapp, pasta)) {
        if (e.empty() ||
            !std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fuzz::achado("entrada de wa_optout.txt fora da forma: " + e);
    }
    common::set_output_sink({});
    return 0;
}
