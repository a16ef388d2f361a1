#include "notify/boleto_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/files.h"

using namespace tervane::notify;
namespace fs = std::filesystem;

namespace {

struct Pasta {
    fs::path dir =
        fs::temp_directory_path() / ("tervane_pdf_" + std::to_string(std::random_device{}()));
    Pasta() { fs::create_directories(dir); }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    size_t arquivos() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

Candidato com_pix(std::string pix) {
    Candidato c;
    c.nome = "Ana";
    c.valor = tervane::common::Decimal(10);
    c.venc = {2025, 3, 7};
    c.pix = std::move(pix);
    return c;
}

}  // namespace

TEST(GeraPdf, ReplacesTheFileAndLeavesOnlyThePdf) {
    Pasta p;
    const fs::path saida = p.dir / "1_523.pdf";
    tervane::common::write_file(saida, "antigo");
    EXPECT_EQ(gera_pdf(com_pix("00020101021226"), saida), saida);
    EXPECT_EQ(tervane::common::read_file(saida).substr(0, 5), "%PDF-");
    EXPECT_EQ(p.arquivos(), 1u);
}

TEST(GeraPdf, FailuresRaiseAndLeaveNoWorkingFiles) {
    Pasta p;
    // The PDF cannot take the place of a folder: it fails after the QR image was drawn.
    fs::create_directory(p.dir / "pasta.pdf");
    EXPECT_THROW(gera_pdf(com_pix("00020101021226"), p.dir / "pasta.pdf"), std::runtime_error);
    EXPECT_FALSE(fs::exists(p.dir / "pasta.pdf.qr.png"));
    EXPECT_EQ(p.arquivos(), 1u);

    // 2331 bytes is the most a level-M code holds in 8-bit mode.
    try {
        gera_pdf(com_pix(std::string(2332, 'x')), p.dir / "longo.pdf");
        ADD_FAILURE() << "a PIX code too long for a QR Code was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("QR Code"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(gera_pdf(com_pix(std::string(2331, 'x')), p.dir / "limite.pdf"));

    EXPECT_THROW(gera_pdf(com_pix("0002"), p.dir / "nao" / "existe.pdf"), std::runtime_error);

    EXPECT_EQ(p.arquivos(), 2u);  // the folder and limite.pdf
}

TEST(GeraPdf, NothingBesideThePdfIsTouched) {
    Pasta p;
    const fs::path alvo = p.dir / "alvo.txt";
    tervane::common::write_file(alvo, "intacto");
    std::error_code ec;
    // Where a working image once lived: a link there is neither followed nor removed.
    fs::create_symlink(alvo, p.dir / "1_7.pdf.qr.png", ec);
    // Windows grants links only to some accounts.
    if (ec) GTEST_SKIP() << "sem links simbolicos aqui: " << ec.message();
    gera_pdf(com_pix("00020101021226"), p.dir / "1_7.pdf");
    EXPECT_EQ(tervane::common::read_file(alvo), "intacto");
    EXPECT_TRUE(fs::is_symlink(p.dir / "1_7.pdf.qr.png"));
    EXPECT_TRUE(fs::exists(p.dir / "1_7.pdf"));
    EXPECT_EQ(p.arquivos(), 3u);
}

// Sheets share one document per thread: nothing of a sheet, finished or failed, shows in the
// next one, on this thread or another.
TEST(GeraPdf, EachSheetStartsClean) {
    Pasta p;
    const Candidato c = com_pix("00020101021226");
    const std::string primeira = tervane::common::read_file(gera_pdf(c, p.dir / "a.pdf"));
    Candidato longo = com_pix("00020101021226");
    longo.nome = std::string(4000, 'W');  // two pages
    gera_pdf(longo, p.dir / "b.pdf");
    fs::create_directory(p.dir / "pasta.pdf");
    EXPECT_THROW(gera_pdf(c, p.dir / "pasta.pdf"), std::runtime_error);
    EXPECT_THROW(gera_pdf(com_pix(std::string(2332, 'x')), p.dir / "c.pdf"), std::runtime_error);
    EXPECT_EQ(tervane::common::read_file(gera_pdf(c, p.dir / "d.pdf")), primeira);
    EXPECT_EQ(ficha_pdf(c), primeira);  // the bytes an e-mail takes without a file
    std::string outra;
    std::thread([&] { outra = tervane::common::read_file(gera_pdf(c, p.dir / "e.pdf")); }).join();
    EXPECT_EQ(outra, primeira);
}

TEST(GeraPdf, PayerTextsThatOnceFailedTheSheet) {
    Pasta p;
    const std::string longa(60, 'W');
    const std::string nomes[] = {
        // two short words before a long one: justifying them passed libharu's spacing bound
        "AB CD " + longa,
        "A B C " + longa + " " + longa,
        std::string(300, ' ') + "x",
        "\n\n\n" + longa + "\r\n",
    };
    for (const auto& nome : nomes) {
        Candidato c = com_pix("00020101021226");
        c.nome = nome;
        EXPECT_NO_THROW(gera_pdf(c, p.dir / "nome.pdf")) << nome;
    }
    EXPECT_THROW(gera_pdf(com_pix(std::string("0002\0x", 6)), p.dir / "nulo.pdf"),
                 std::runtime_error);
}
