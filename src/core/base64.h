// Base64 (the standard alphabet, with padding) for song bytes kept in level records.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

std::string EncodeBase64(const std::vector<uint8_t>& bytes);

// The bytes, or nothing when the text is not canonical padded Base64. Line breaks and
// other white space are not accepted: level records never contain them.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);

}  // namespace zv
