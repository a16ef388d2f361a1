#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/files.h"
#include "notify/pasta_run.h"

namespace {

namespace fs = std::filesystem;
using tervane::notify::PastaRun;

struct Temp {
    fs::path p;
    Temp() {
        p = fs::temp_directory_path() / ("pasta-run-" + std::to_string(std::random_device{}()));
        fs::create_directories(p);
    }
    ~Temp() { fs::remove_all(p); }
};

std::vector<std::string> nomes(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(p)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PastaRun, PrivateWhileTheRunLastsAndGoneAfter) {
    Temp t;
    fs::path pasta;
    {
        PastaRun run(t.p, "lembretes");
        pasta = run.caminho();
        ASSERT_TRUE(fs::is_directory(pasta));
        EXPECT_TRUE(pasta.filename().string().starts_with("tervane_run_lembretes_"));
        tervane::common::write_file(pasta / "lembrete_1_1.pdf", "%PDF");
        // A second run at the same time leaves a live run's folder alone.
        PastaRun outro(t.p, "email");
        EXPECT_TRUE(fs::exists(pasta / "lembrete_1_1.pdf"));
    }
    EXPECT_TRUE(nomes(t.p).empty());
}

TEST(PastaRun, WhatACrashLeftIsRemovedAndKeptSheetsStay) {
    Temp t;
    // A run that died: its folder and its lock file, the lock no longer held.
    fs::create_directory(t.p / "tervane_run_email_00000000deadbeef");
    tervane::common::write_file(t.p / "tervane_run_email_00000000deadbeef" / "boleto_1_2.pdf",
                                "%PDF");
    tervane::common::write_file(t.p / "tervane_run_email_00000000deadbeef.lock", "");
    tervane::common::write_file(t.p / "outro.lock", "");
    fs::path mantida;
    {
        PastaRun run(t.p, "email");
        EXPECT_FALSE(fs::exists(t.p / "tervane_run_email_00000000deadbeef"));
        EXPECT_FALSE(fs::exists(t.p / "tervane_run_email_00000000deadbeef.lock"));
        run.manter();
        mantida = run.caminho();
        tervane::common::write_file(mantida / "boleto_1_3.pdf", "%PDF");
    }
    { PastaRun depois(t.p, "email"); }
    EXPECT_TRUE(fs::exists(mantida / "boleto_1_3.pdf"));
    EXPECT_EQ(nomes(t.p), (std::vector<std::string>{"outro.lock", mantida.filename().string()}));
}

}  // namespace
