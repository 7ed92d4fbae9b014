// PNG files from RGBA pixels (libpng): screenshots and bug-report captures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// `rgba` holds width * height * 4 bytes, top row first. False (with a log line) when the
// file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads an 8-bit RGBA (or RGB, expanded) PNG; false when unreadable.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

}  // namespace zv
