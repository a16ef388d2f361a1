#include "reminders/waba_erros.h"

#include <fmt/format.h>

#include <map>

#include "common/json_text.h"
#include "common/unicode.h"

namespace tervane::reminders {
namespace {

const std::map<long, ErroWaba> ERROS_WABA = {
    {131026,
     {AcaoWaba::sem_whatsapp,
      "nao recebe mensagens de WhatsApp (sem WhatsApp ou app antigo): peca outro numero ao "
      "pagador"}},
    {132000,
     {AcaoWaba::parar_canal,
      "o numero de parametros nao e o do template aprovado: confira waba.params"}},
    {132001,
     {AcaoWaba::parar_canal,
      "o template nao existe nesse idioma: confira waba.template e waba.lang"}},
    {132005,
     {AcaoWaba::parar_canal,
      "o texto do template com os parametros ficou longo demais: confira waba.params"}},
    {132007,
     {AcaoWaba::parar_canal,
      "os parametros violam a politica de formato do template: confira waba.params"}},
    {132012,
     {AcaoWaba::parar_canal,
      "o formato dos parametros nao e o do template: confira waba.params e o template"}},
    {190,
     {AcaoWaba::parar_canal,
      "token de acesso expirado ou invalido: gere um token novo e ponha em waba.token"}},
    {130429, {AcaoWaba::repetir, "limite de vazao da Cloud API"}},
    {131056, {AcaoWaba::repetir, "limite de mensagens para o mesmo numero"}},
    {80007, {AcaoWaba::repetir, "limite de uso da conta WhatsApp Business"}},
};

}  // namespace

std::optional<long> codigo_graph(std::string_view resposta) {
    try {
        const common::Json j = common::json_parse(resposta);
        const auto erro = j.is_object() ? j.find("error") : j.end();
        if (erro == j.end() || !erro->is_object()) return std::nullopt;
        const auto code = erro->find("code");
        if (code == erro->end() || !code->is_number_integer()) return std::nullopt;
        return code->get<long>();
    } catch (const std::exception&) {
        return std::nullopt;  // not JSON: a proxy's page, say
    }
}

const ErroWaba* erro_waba(long codigo) {
    const auto it = ERROS_WABA.find(codigo);
    return it == ERROS_WABA.end() ? nullptr : &it->second;
}

std::string linha_erro_waba(long codigo, std::string_view destino) {
    const ErroWaba* e = erro_waba(codigo);
    if (!e) return "";
    if (e->acao == AcaoWaba::parar_canal) {
        return fmt::format(
            "   [!] WhatsApp PARADO nesta execucao: a Cloud API recusou com o codigo {} — {}; "
            "os WhatsApp restantes ficam para a proxima execucao",
            codigo, e->texto);
    }
    return fmt::format("   [!] o numero {} {} (Cloud API {})", common::only_digits(destino),
                       e->texto, codigo);
}

}  // namespace tervane::reminders
