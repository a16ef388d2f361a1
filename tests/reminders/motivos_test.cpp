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
    const CandidatoPlano p = compactar(c);
    Motivo m;
    m.c = &p;
    m.canal = "email";
    m.est = -3;
    m.dest = "a@b.com";
    m.codigo = motivo::envia;
    Motivo sem = m;
    sem.est.reset();
    sem.dest.clear();
    sem.codigo = motivo::sem_estagio;
    EXPECT_EQ(_csv_motivos("Loja \"A\"", {2027, 3, 5}, {m, sem}),
              "\xEF\xBB\xBF"
              "data;cliente;empresa;boleto;documento;pagador;valor;vencimento;canal;destino;"
              "estagio;codigo;motivo\r\n"
              "05/03/2027;\"Loja \"\"A\"\"\";2;77;\"NF 1;2\";\"'=HYPERLINK(\"\"x\"\")\";1.234,50;"
              "08/03/2027;email;a@b.com;D-3;envia;vai hoje\r\n"
              "05/03/2027;\"Loja \"\"A\"\"\";2;77;\"NF 1;2\";\"'=HYPERLINK(\"\"x\"\")\";1.234,50;"
              "08/03/2027;email;;;sem_estagio;nenhum estagio da cadencia cai hoje\r\n");
}

TEST(CsvMotivos, EveryCodeHasItsText) {
    for (auto c : {motivo::envia, motivo::enviado, motivo::ja_enviado, motivo::sem_estagio,
                   motivo::atraso, motivo::antes_marco, motivo::sem_pagto, motivo::sem_contato,
                   motivo::optout, motivo::valor, motivo::limite_dia, motivo::fora_horario,
                   motivo::limite, motivo::canal_parado, motivo::sem_whatsapp, motivo::falhou}) {
        EXPECT_FALSE(texto_motivo(c).empty()) << c;
    }
    EXPECT_THROW(texto_motivo("outro"), std::logic_error);
}

TEST(CsvMotivos, TheFileNameCarriesTheClientAndTheDay) {
    EXPECT_EQ(arquivo_motivos("/d", "Loja São João/Centro", {2027, 3, 5}),
              std::filesystem::path("/d/lembretes_motivos") /
                  tervane::common::utf8_path("motivos_Loja_São_João_Centro_2027-03-05.csv"));
}
