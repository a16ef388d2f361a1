#pragma once
// What the harnesses share: a scratch folder, the input cut into fields, and the checks that
// turn a quiet misreport into a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n);

namespace tervane::fuzz {

namespace fs = std::filesystem;

// A folder of this process, emptied at its end.
const fs::path& pasta();

std::string_view texto(const std::uint8_t* dados, std::size_t n);
// The input cut at NUL bytes; always `quantos` fields (the missing ones empty).
std::vector<std::string> campos(std::string_view entrada, std::size_t quantos);

// An error text is ours: no library's own message (a type error of the JSON library, the
// decimal library's) unless the input itself holds it, and none of the secrets. Anything else
// aborts: a finding.
void conferir(const std::exception& e, std::string_view entrada,
              std::initializer_list<std::string_view> segredos = {});

[[noreturn]] void achado(std::string_view o_que);

}  // namespace tervane::fuzz
