#pragma once
#include <string>

namespace vnsim {
// SHA-256 of the bytes, as 64 lower-case hex digits (password hashes).
std::string sha256Hex(const std::string &data);
} // namespace vnsim
