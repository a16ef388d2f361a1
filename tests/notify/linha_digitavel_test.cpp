#include "notify/linha_digitavel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>

#include "notify/barras_i25.h"

using namespace tervane::notify;

namespace {

// Lines and bar codes made by the sandbox banks' own implementation (sandbox/boleto_linha.py).
// C6's published example, as its API writes it (three blanks between the groups).
constexpr const char* C6 = "33690.00009   03048.720001   92241.282133   5   96900000012345";
constexpr const char* C6_BARRAS = "33695969000000123450000003048720009224128213";
// Inter's: the bare 47 digits, here of R$ 1.234,50 due on 07/03/2025.
constexpr const char* INTER = "07790001161200000012034500000004410130000123450";
constexpr const char* INTER_BARRAS = "07794101300001234500001112000000123450000000";
// A remainder of 11 - 0 makes the general check digit 1.
constexpr const char* DV_UM = "07790001161200000000500800000002113170000000008";
constexpr const char* DV_UM_BARRAS = "07791131700000000080001112000000000080000000";

// `s` with the digit at `i` moved on by one.
std::string troca(std::string s, size_t i) {
    s[i] = static_cast<char>('0' + (s[i] - '0' + 1) % 10);
    return s;
}

}  // namespace

TEST(LerLinha, ValidLinesGiveTheirBarCode) {
    const struct {
        std::string texto;
        const char* barras;
    } casos[] = {
        {C6, C6_BARRAS},
        {"33690000090304872000192241282133596900000012345", C6_BARRAS},
        {INTER, INTER_BARRAS},
        {"07790.00116 12000.000120 34500.000004 4 10130000123450", INTER_BARRAS},
        {" \t07790.00116\r\n12000.00012034500.000004410130000123450 \n", INTER_BARRAS},
        {DV_UM, DV_UM_BARRAS},
    };
    for (const auto& c : casos) {
        const LinhaDigitavel l = ler_linha(c.texto);
        EXPECT_EQ(l.erro, "") << c.texto;
        EXPECT_EQ(l.barras, c.barras) << c.texto;
        EXPECT_EQ(l.digitos.size(), 47u) << c.texto;
    }
    EXPECT_EQ(linha_agrupada(ler_linha(C6).digitos),
              "33690.00009 03048.720001 92241.282133 5 96900000012345");
}

TEST(LerLinha, BrokenLinesSayWhy) {
    const std::string inter = INTER;
    const struct {
        std::string texto, erro;
    } casos[] = {
        {troca(inter, 9), "digito verificador do campo 1 nao confere"},
        {troca(inter, 2), "digito verificador do campo 1 nao confere"},
        {troca(inter, 20), "digito verificador do campo 2 nao confere"},
        {troca(inter, 31), "digito verificador do campo 3 nao confere"},
        {troca(inter, 32), "digito verificador geral nao confere"},
        // The amount and due factor carry no check digit of their own.
        {troca(inter, 46), "digito verificador geral nao confere"},
        {troca(inter, 33), "digito verificador geral nao confere"},
        // Two fields swapped keep their own digits right.
        {inter.substr(0, 10) + inter.substr(21, 11) + inter.substr(10, 11) + inter.substr(32),
         "digito verificador geral nao confere"},
        {inter.substr(0, 46), "tem 46 digitos, nao 47"},
        {inter + "0", "tem 48 digitos, nao 47"},
        {INTER_BARRAS, "tem 44 digitos, nao 47"},
        {"", "tem 0 digitos, nao 47"},
        {"0779O001161200000012034500000004410130000123450", "tem caracteres que nao sao digitos"},
        {"07790-00116-12000-000120-34500-000004-4-10130000123450",
         "tem caracteres que nao sao digitos"},
        {"\xEF\xBC\x90" + inter.substr(1), "tem caracteres que nao sao digitos"},  // full-width 0
    };
    for (const auto& c : casos) {
        const LinhaDigitavel l = ler_linha(c.texto);
        EXPECT_EQ(l.erro, c.erro) << c.texto;
        EXPECT_EQ(l.barras, "") << c.texto;
        EXPECT_EQ(l.digitos, "") << c.texto;
    }
}

TEST(BarrasI25, StartPairsAndStopInNarrowUnits) {
    // "05": 0 nnwwn in the bars, 5 wnwnn in the spaces.
    const std::vector<unsigned char> par = {1, 1, 1, 1, 1, 3, 1, 1, 3, 3, 3, 1, 1, 1, 3, 1, 1};
    EXPECT_EQ(barras_i25("05"), par);
    // 44 digits: 4 + 22 * 18 + 5 narrow units, the 103 mm of a boleto at 0.254 mm.
    const auto b = barras_i25(C6_BARRAS);
    EXPECT_EQ(b.size(), 4u + 44 * 5 + 3);
    EXPECT_EQ(std::accumulate(b.begin(), b.end(), 0), 405);
    EXPECT_THROW(barras_i25("123"), std::invalid_argument);
    EXPECT_THROW(barras_i25("1a"), std::invalid_argument);
}
