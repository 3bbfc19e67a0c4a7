// The walk that keeps credential-like keys out of the compilers.
#include <string>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

namespace {

constexpr std::string_view kSensitiveNames[] = {
    "token", "bearer", "secret", "endpoint", "password", "sessiontoken", "authorization"};

// U+212A KELVIN SIGN in UTF-8.
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

// Appends the normalized form of `key` to `out`.
//
// The full Unicode lower-case mapping is only ever compared with the seven
// ASCII names above, so only characters whose lower case is ASCII matter: the
// letters A-Z and U+212A KELVIN SIGN ("k") are the only ones (every other
// non-ASCII character keeps a non-ASCII code point in its lower case, and
// lower-casing leaves every other ASCII character as it is). Mapping exactly
// these and keeping everything else gives the same equality with the seven
// names as the full mapping would. Keys are valid UTF-8, so the Kelvin sign's
// bytes can only stand for the Kelvin sign.
void append_normalized_key(std::string& out, std::string_view key) {
  for (std::size_t at = 0; at < key.size(); ++at) {
    const char c = key[at];
    if (c == '-' || c == '_') continue;
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == kKelvinSign[0] && key.substr(at, kKelvinSign.size()) == kKelvinSign) {
      out += 'k';
      at += kKelvinSign.size() - 1;
    } else {
      out += c;
    }
  }
}

class SensitiveFieldWalk {
 public:
  SensitiveFieldWalk(std::string_view path, const StoredJsonProfile& profile)
      : path_(path), profile_(profile) {}

  // Walks `value`, whose path is the current `path_`.
  RuntimeResult<void> walk(const JsonValue& value) {
    if (const JsonList* list = value.if_list()) {
      const std::size_t path_size = path_.size();
      for (std::size_t index = 0; index < list->size(); ++index) {
        path_ += '[';
        path_ += std::to_string(index);
        path_ += ']';
        auto walked = walk((*list)[index]);
        if (!walked) return walked;
        path_.resize(path_size);
      }
    } else if (const JsonObject* object = value.if_object()) {
      const std::size_t path_size = path_.size();
      for (const JsonMember& member : *object) {
        if (is_sensitive(member.key)) {
          return runtime_failure("Sensitive field " + path_ + "." + std::string(member.key) +
                                 std::string(profile_.sensitive_field_suffix));
        }
        path_ += '.';
        path_ += member.key;
        auto walked = walk(member.value);
        if (!walked) return walked;
        path_.resize(path_size);
      }
    }
    return {};
  }

 private:
  bool is_sensitive(std::string_view key) {
    normalized_.clear();
    append_normalized_key(normalized_, key);
    for (const std::string_view name : kSensitiveNames) {
      if (normalized_ == name) return true;
    }
    return false;
  }

  std::string path_;
  std::string normalized_;  // reused for every key
  const StoredJsonProfile& profile_;
};

}  // namespace

std::string normalize_sensitive_key(std::string_view key) {
  std::string normalized;
  append_normalized_key(normalized, key);
  return normalized;
}

RuntimeResult<void> reject_sensitive_fields(const JsonValue& value, std::string_view path,
                                            const StoredJsonProfile& profile) {
  return SensitiveFieldWalk(path, profile).walk(value);
}

}  // namespace quorvane
