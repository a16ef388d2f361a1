#pragma once
// Pieces of the adapters' error texts.
#include <string>
#include <string_view>

#include "billing/types.h"

namespace tervane::billing {

// The path or key as a message shows it: between single quotes, backslashes doubled.
std::string _repr(std::string_view s);

// An error text as one progress line: each run of line breaks (the ERP's errors come in
// several lines) becomes "; ", so a message can never print a line of its own.
std::string uma_linha(std::string_view texto);

// The first n characters of a bank's answer, with the account's client secret and the
// token masked first, so that an answer echoing them cannot carry them into a message.
std::string _trecho(std::string_view resposta, size_t n, const ContaCfg& cfg,
                    std::string_view token = {});

}  // namespace tervane::billing
