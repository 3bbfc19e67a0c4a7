// Texts for the generated inputs of benchmarks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// A fingerprint-shaped text: 64 copies of `filler` whose last two digits are
// `index` in hexadecimal (modulo 256).
inline std::string digits64(std::size_t index, char filler) {
  std::string text(64, filler);
  text[62] = "0123456789abcdef"[index / 16 % 16];
  text[63] = "0123456789abcdef"[index % 16];
  return text;
}

// A text of exactly `bytes` bytes that begins with `tag` and ":", filled with
// words, and ends in no space: long texts that stay within a bound.
inline std::string long_text(std::string_view tag, std::size_t bytes) {
  std::string text = std::string(tag) + ":";
  while (text.size() < bytes) text += " the measured edge survives costs";
  text.resize(bytes);
  while (text.back() == ' ') text.back() = '.';
  return text;
}

}  // namespace quorvane
