// What a provider's settings hold that its echo must not carry into a printed line.
#include <gtest/gtest.h>

#include "common/segredos.h"
#include "reminders/segredos_wa.h"

using namespace tervane::reminders;
using tervane::common::Json;
using tervane::common::sem_segredos;

namespace {

TEST(SegredosApi, EveryPlaceASecretCanSit) {
    const struct {
        const char* caso;
        const char* api;
        const char* eco;
        const char* esperado;
    } casos[] = {
        {"query, by name", R"({"url": "https://p.example/send?apikey=ab12-cd&to={{to}}"})",
         "bad apikey ab12-cd for 5511987654321", "bad apikey *** for 5511987654321"},
        {"query, encoded in the URL and echoed decoded",
         R"({"url": "https://p.example/send?token=k%2B1%2Fz"})", "token k+1/z refused",
         "token *** refused"},
        {"query, an opaque key under any name",
         R"({"url": "https://p.example/send?i=loja1&k=3EBC7A1A0F92D4B8C5"})",
         "instance loja1: key 3EBC7A1A0F92D4B8C5 unknown", "instance loja1: key *** unknown"},
        {"path, after a segment that names it",
         R"({"url": "https://p.example/instances/3B1/token/F00DBA12/send-text"})",
         "token F00DBA12 not valid for 3B1 at /send-text",
         "token *** not valid for 3B1 at /send-text"},
        {"user and password of the URL",
         R"({"url": "https://AC7700112233:pw-do-bsp@p.example/v1/{{to}}"})",
         "auth AC7700112233:pw-do-bsp, Basic QUM3NzAwMTEyMjMzOnB3LWRvLWJzcA==",
         "auth AC7700112233:***, Basic ***"},
        {"JSON body at any depth, by name",
         R"({"url": "http://p", "body": {"auth": {"client_secret": "s3gr3d0"}, "to": "{{to}}"}})",
         R"({"received": {"auth": {"client_secret": "s3gr3d0"}}})",
         R"({"received": {"auth": {"client_secret": "***"}}})"},
        {"JSON text body", R"({"url": "http://p", "body": "{\"senha\": \"pw 12 34\"}"})",
         "senha pw 12 34?", "senha ***?"},
        {"form body", R"({"url": "http://p", "body": "to={{to}}&msg={{mensagem}}&chave=XYZW9"})",
         "chave=XYZW9 recusada", "chave=*** recusada"},
        {"headers but the content type, whole and the bearer's token",
         R"({"url": "http://p", "headers": {"Content-Type": "application/json",
             "Authorization": "Bearer tok-42-xy", "X-Client": "loja-cliente"}})",
         "Bearer tok-42-xy / tok-42-xy / loja-cliente / application/json",
         "*** / *** / *** / application/json"},
        {"the payer's data and the settings' plain words stay",
         R"({"url": "https://p.example/v1/messages?type=text&to={{to}}",
             "headers": {"X-Valor": "R$ {{valor}}"},
             "body": {"token": "{{documento}}", "message": "{{mensagem}}"}})",
         "type text to 5511987654321 value R$ 1.234,50 doc NF-12 in /v1/messages",
         "type text to 5511987654321 value R$ 1.234,50 doc NF-12 in /v1/messages"},
    };
    for (const auto& k : casos) {
        const auto segredos = segredos_api(Json::parse(k.api));
        EXPECT_EQ(sem_segredos(k.eco, segredos), k.esperado) << k.caso;
    }
}

TEST(SegredosWaba, TheToken) {
    const auto s = segredos_waba(Json{{"token", " EAAG-tok-123 "}, {"phone_id", "109876543210"}});
    EXPECT_EQ(sem_segredos("Bearer EAAG-tok-123 for 109876543210", s), "Bearer *** for 109876543210");
    EXPECT_EQ(sem_segredos("Bearer  e nada", segredos_waba(Json::object())), "Bearer  e nada");
}

}  // namespace
