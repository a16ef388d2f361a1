#pragma once
// The maker's WhatsApp gateway, an HTTP API on the gateway host's loopback reached by
// running ssh with a remote curl; the request goes in on standard input.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/transporte.h"

namespace tervane::notify::wa {

constexpr int TENTATIVAS = 3;
constexpr int LIMITE_S = 90;  // one try; the ssh process is killed after it
constexpr const char* GW_URL = "127.0.0.1:7079";
constexpr const char* MARCA_SUCESSO = "\"success\":true";

// The chat id "55" + 11 digits + "@c.us" of the first candidate that is a Brazilian mobile
// number (area code, then 9 and eight digits), with or without 55 and leading zeros.
std::optional<std::string> wa_num(std::initializer_list<std::optional<std::string_view>> fones);

// Never throws. `tentativas` below 1 makes one try; the pause after try n is pausas[n-1],
// or the last entry when the list is shorter (through common::sleep_seconds).
Envio enviar(std::string_view to, std::string_view message, int tentativas = TENTATIVAS,
             const std::vector<double>& pausas = {10, 25});

// {"to": ..., "message": ...} on one line, non-ASCII kept, line breaks escaped.
std::string _pedido(std::string_view to, std::string_view message);
// ssh -p GW_PORT_SSH -o BatchMode=yes -o ConnectTimeout=20 root@GW_HOST <remote curl>
std::vector<std::string> _comando();

}  // namespace tervane::notify::wa
