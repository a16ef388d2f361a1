#pragma once
// A shell over a temporary data folder, operations that record their calls, a set clock and
// the log in a file of its own.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "agent/log.h"
#include "agent/pasta_temp.h"
#include "agent/shell.h"
#include "common/clock.h"
#include "common/output.h"

namespace tervane::testing {

inline common::DateTime quando(int y, int mo, int d, int h, int mi, int s = 0) {
    return {{y, mo, d}, h, mi, s, 0};
}

struct AgenteTeste : ::testing::Test {
    PastaTemp t;
    agent::Shell s;
    fs::path log_file;
    std::mutex mtx;
    std::vector<std::string> chamadas;  // "emitir A dry=0", ...
    std::vector<config::Cliente> clientes;
    std::map<std::string, agent::Desfecho> desfechos;  // by client; others send one

    void SetUp() override {
        s.DATA = t.dir / "data";
        fs::create_directories(s.DATA);
        s.AGENT_CFG = s.DATA / "agent.json";
        log_file = t.dir / "tervane_agent.log";
        ASSERT_EQ(agent::_setup_log(std::vector<fs::path>{log_file}), log_file);
        s.ops.carregar_clientes = [this] { return clientes; };
        s.ops.cmd_emitir = [this](const config::Cliente& c, bool dry) {
            anotar(fmt::format("emitir {} dry={}", agent::_nome(c), dry));
        };
        s.ops.cmd_conciliar = [this](const config::Cliente& c, bool dry, int dias, int dias_max) {
            anotar(fmt::format(
                "conciliar {} dry={} dias={}{}", agent::_nome(c), dry, dias,
                dias_max == config::DIAS_MAX_PADRAO ? "" : fmt::format(" dias_max={}", dias_max)));
        };
        s.ops.processar = [this](const config::Cliente& c, bool dry, bool force, bool todos,
                                 bool notif) {
            anotar(fmt::format("processar {} dry={} force={} todos={} notif={}", agent::_nome(c),
                               dry, force, todos, notif));
            std::lock_guard lock(mtx);
            const auto it = desfechos.find(agent::_nome(c));
            return it != desfechos.end() ? it->second
                                         : agent::Desfecho{true, "1 enviados " + agent::_nome(c)};
        };
        agora(quando(2025, 3, 7, 14, 5, 9));
    }
    void TearDown() override {
        common::set_clock({});
        common::set_sleeper({});
        common::set_output_sink({});
    }

    void agora(common::DateTime t0) {
        common::set_clock([t0] { return t0; });
    }
    void anotar(std::string c) {
        std::lock_guard lock(mtx);
        chamadas.push_back(std::move(c));
    }
    void dois_clientes() {
        clientes = {config::Cliente{{"nome", "A"}}, config::Cliente{{"nome", "B"}}};
    }
    // This test's log file, one line per record when no message holds a line break.
    std::vector<std::string> registros() const {
        std::vector<std::string> out;
        const std::string texto = ler(log_file);
        for (size_t ini = 0; ini < texto.size();) {
            const size_t fim = texto.find('\n', ini);
            out.push_back(texto.substr(ini, fim - ini));
            ini = fim == std::string::npos ? texto.size() : fim + 1;
        }
        return out;
    }
};

}  // namespace tervane::testing
