// The store of each account's last complete reconciliation: one small file, replaced whole.
#include <gtest/gtest.h>

#include <thread>

#include "agent/pasta_temp.h"
#include "billing/conciliacoes.h"
#include "common/files.h"

using namespace tervane::billing;
using tervane::common::Date;
using tervane::testing::PastaTemp;

namespace {

const ContaConciliada C6{"/srv/erp/loja.fdb|2026-01-05 10:00:00", 1, "C6-01"};
const ContaConciliada INTER{"/srv/erp/loja.fdb|2026-01-05 10:00:00", 1, "IN-01"};
const ContaConciliada OUTRA_BASE{"/srv/erp/filial.fdb|2026-02-01 08:00:00", 1, "C6-01"};
const ContaConciliada OUTRA_EMPRESA{"/srv/erp/loja.fdb|2026-01-05 10:00:00", 2, "C6-01"};
constexpr Date PODA{2025, 1, 1};

TEST(Conciliacoes, OneDatePerBaseCompanyAndAccountReadBackFromTheFile) {
    PastaTemp t;
    const auto arquivo = t.dir / "conciliacao.json";
    EXPECT_EQ(ler_conciliacoes(arquivo), Json::array());  // none yet: a first run
    EXPECT_FALSE(concluida_em(ler_conciliacoes(arquivo), C6));

    gravar_conciliacao(arquivo, C6, {2027, 3, 1}, PODA);
    gravar_conciliacao(arquivo, OUTRA_BASE, {2027, 3, 2}, PODA);
    gravar_conciliacao(arquivo, OUTRA_EMPRESA, {2027, 3, 3}, PODA);
    gravar_conciliacao(arquivo, C6, {2027, 3, 4}, PODA);  // replaces its own entry only
    const Json datas = ler_conciliacoes(arquivo);
    EXPECT_EQ(datas.size(), 3u);
    EXPECT_EQ(concluida_em(datas, C6), (Date{2027, 3, 4}));
    EXPECT_EQ(concluida_em(datas, OUTRA_BASE), (Date{2027, 3, 2}));
    EXPECT_EQ(concluida_em(datas, OUTRA_EMPRESA), (Date{2027, 3, 3}));
    EXPECT_FALSE(concluida_em(datas, INTER));
    // Nothing is left beside it: the lock file and the file itself.
    size_t arquivos = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.dir)) {
        EXPECT_TRUE(e.path().filename() == "conciliacao.json" ||
                    e.path().filename() == "conciliacao.lock")
            << e.path();
        ++arquivos;
    }
    EXPECT_EQ(arquivos, 2u);
}

TEST(Conciliacoes, OldEntriesAndUnreadableFilesGiveWay) {
    PastaTemp t;
    const auto arquivo = t.escrever(
        "conciliacao.json",
        R"([{"base": "/srv/erp/velha.fdb|2020-01-01 00:00:00", "empresa": 1, "conta": "C6-01",
             "ate": "2024-12-31"},
            {"base": "/srv/erp/loja.fdb|2026-01-05 10:00:00", "empresa": 1, "conta": "IN-01",
             "ate": "2025-01-01"},
            {"base": "x", "empresa": 1, "conta": "y", "ate": "31/12/2026"},
            "lixo"])");
    // An entry without a readable date is no date.
    EXPECT_FALSE(concluida_em(ler_conciliacoes(arquivo), {"x", 1, "y"}));
    gravar_conciliacao(arquivo, C6, {2027, 3, 1}, PODA);
    const Json datas = ler_conciliacoes(arquivo);
    ASSERT_EQ(datas.size(), 2u);
    EXPECT_EQ(concluida_em(datas, INTER), (Date{2025, 1, 1}));  // on the day of the cut: kept
    EXPECT_EQ(concluida_em(datas, C6), (Date{2027, 3, 1}));

    t.escrever("conciliacao.json", "{meio arquivo");
    try {
        ler_conciliacoes(arquivo);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("conciliacao.json"), std::string::npos) << e.what();
    }
    t.escrever("conciliacao.json", R"({"contas": []})");
    EXPECT_THROW(ler_conciliacoes(arquivo), std::runtime_error);
    gravar_conciliacao(arquivo, C6, {2027, 3, 2}, PODA);
    EXPECT_EQ(concluida_em(ler_conciliacoes(arquivo), C6), (Date{2027, 3, 2}));
}

TEST(Conciliacoes, WritersOfOtherAccountsAtOnceKeepEveryDate) {
    PastaTemp t;
    const auto arquivo = t.dir / "conciliacao.json";
    const auto escrever = [&](const ContaConciliada& c) {
        for (int dia = 1; dia <= 20; ++dia) gravar_conciliacao(arquivo, c, {2027, 3, dia}, PODA);
    };
    std::thread a(escrever, C6), b(escrever, OUTRA_BASE), c(escrever, INTER);
    a.join();
    b.join();
    c.join();
    const Json datas = ler_conciliacoes(arquivo);
    EXPECT_EQ(datas.size(), 3u);
    for (const auto& conta : {C6, OUTRA_BASE, INTER}) {
        EXPECT_EQ(concluida_em(datas, conta), (Date{2027, 3, 20})) << conta.conta;
    }
}

}  // namespace
