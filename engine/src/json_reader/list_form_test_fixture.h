// Rewriting compact record-order JSON into the list form of its records, for
// tests of record readers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::test {

// Which objects of a text become lists of their values.
enum class ListDepth { All, TopOnly, NestedOnly };

// Rewrites compact record-order JSON (as the record writers write it) into
// list form: the chosen objects lose their keys and become arrays of their
// values in the order written. Keys must be free of escapes.
inline std::string to_list_form(std::string_view text, ListDepth depth) {
  std::string out;
  std::vector<bool> converted;  // one entry per open object or list
  bool expect_key = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (expect_key) {
      expect_key = false;
      if (c == '"') {
        i = text.find('"', i + 1) + 1;  // i is at the ':'
        continue;
      }
    }
    if (c == '"') {
      const std::size_t start = i;
      for (++i; text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      out.append(text.substr(start, i - start + 1));
      continue;
    }
    if (c == '{') {
      const bool top = converted.empty();
      const bool convert = depth == ListDepth::All || (depth == ListDepth::TopOnly && top) ||
                           (depth == ListDepth::NestedOnly && !top);
      converted.push_back(convert);
      out += convert ? '[' : '{';
      expect_key = convert;
      continue;
    }
    if (c == '[') converted.push_back(false);
    if (c == '}' || c == ']') {
      const bool was_converted = converted.back();
      converted.pop_back();
      out += was_converted ? ']' : c;
      continue;
    }
    if (c == ',' && !converted.empty() && converted.back()) expect_key = true;
    out += c;
  }
  return out;
}

}  // namespace quorvane::test
