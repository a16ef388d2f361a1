// The reasons file as a spreadsheet reads it.
#include "reminders/motivos.h"

#include <gtest/gtest.h>

#include "common/files.h"

using namespace tervane::reminders;

TEST(CsvMotivos, FieldsStayInTheirColumnsAndErpTextNeverBecomesAFormula) {
    tervane::notify::Candidato c;
    c.emp = 2;
    c.bid = 77;
    c.doc = "NF 1;2";
    c.nome = "=HYPERLINK(\"x\")";
    c.valor = tervane::common::parse_decimal("1234.5");
    c.venc = {2027, 3, 8};
    c.email = " a@b.com ";
    const CandidatoPlano p = compactar(c);
    Motivo m;
    m.c = &p;
    m.canal = tervane::notify::Canal::email;
    m.est = -3;
    m.com_destino = true;
    m.codigo = Codigo::envia;
    Motivo sem = m;
    sem.est.reset();
    sem.com_destino = false;
    sem.codigo = Codigo::sem_estagio;
    EXPECT_EQ(_csv_motivos("Loja \"A\"", {2027, 3, 5}, {m, sem}),
              "\xEF\xBB\xBF"
              "data;cliente;empresa;boleto;documento;pagador;valor;vencimento;canal;destino;"
              "estagio;codigo;motivo\r\n"
              "05/03/2027;\"Loja \"\"A\"\"\";2;77;\"NF 1;2\";\"'=HYPERLINK(\"\"x\"\")\";1.234,50;"
              "08/03/2027;email;a@b.com;D-3;envia;vai hoje\r\n"
              "05/03/2027;\"Loja \"\"A\"\"\";2;77;\"NF 1;2\";\"'=HYPERLINK(\"\"x\"\")\";1.234,50;"
              "08/03/2027;email;;;sem_estagio;nenhum estagio da cadencia cai hoje\r\n");
}

// The names are what the files and listings have always carried.
TEST(CsvMotivos, EveryCodeHasItsNameAndText) {
    const std::pair<Codigo, std::string_view> casos[] = {
        {Codigo::envia, "envia"},
        {Codigo::enviado, "enviado"},
        {Codigo::ja_enviado, "ja_enviado"},
        {Codigo::sem_estagio, "sem_estagio"},
        {Codigo::atraso, "atraso"},
        {Codigo::antes_marco, "antes_marco"},
        {Codigo::sem_pagto, "sem_pagto"},
        {Codigo::sem_contato, "sem_contato"},
        {Codigo::optout, "optout"},
        {Codigo::valor, "valor"},
        {Codigo::limite_dia, "limite_dia"},
        {Codigo::fora_horario, "fora_horario"},
        {Codigo::limite, "limite"},
        {Codigo::canal_parado, "canal_parado"},
        {Codigo::sem_whatsapp, "sem_whatsapp"},
        {Codigo::falhou, "falhou"},
    };
    for (const auto& [c, nome] : casos) {
        EXPECT_EQ(nome_codigo(c), nome);
        EXPECT_FALSE(texto_motivo(c).empty()) << nome;
    }
    EXPECT_EQ(texto_motivo(Codigo::ja_enviado), "este estagio ja foi enviado por este canal");
    EXPECT_EQ(texto_motivo(Codigo::falhou), "o envio falhou; vai de novo na proxima execucao");
}

// The destination is built from the record as the plan chose it.
TEST(CsvMotivos, TheDestinationOfEachChannel) {
    tervane::notify::Candidato c;
    c.email = "\u00a0ana@loja.com ";
    c.cel = "(21) 98888-7777";
    const CandidatoPlano p = compactar(c);
    Motivo m{&p, 0, tervane::notify::Canal::email, Codigo::envia, true};
    EXPECT_EQ(destino(m, std::nullopt), "ana@loja.com");
    EXPECT_EQ(destino(m, "teste@x.com"), "teste@x.com");
    m.canal = tervane::notify::Canal::whatsapp;
    EXPECT_EQ(destino(m, std::nullopt), "5521988887777@c.us");
    m.com_destino = false;
    EXPECT_EQ(destino(m, std::nullopt), "");
}

TEST(CsvMotivos, TheFileNameCarriesTheClientAndTheDay) {
    EXPECT_EQ(arquivo_motivos("/d", "Loja São João/Centro", {2027, 3, 5}),
              std::filesystem::path("/d/lembretes_motivos") /
                  tervane::common::utf8_path("motivos_Loja_São_João_Centro_2027-03-05.csv"));
}
