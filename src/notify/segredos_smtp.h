#pragma once
// The SMTP password as a relay may quote it back: a relay that echoes a command it refuses
// quotes the login's base64 with it.
#include <string>
#include <string_view>
#include <vector>

namespace tervane::notify::smtp {

// The password, its base64 (AUTH LOGIN) and the base64 of the AUTH PLAIN answer.
std::vector<std::string> segredos_login(std::string_view usuario, std::string_view senha);

}  // namespace tervane::notify::smtp
