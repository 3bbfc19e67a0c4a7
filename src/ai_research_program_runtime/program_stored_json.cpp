// The Program compiler's stored JSON helpers.
#include <algorithm>
#include <string>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

// Fails with "<label> must be an object." on a non-object. Otherwise the object's key set must
// equal `keys`, in any order. Each member is checked on its own, so a key that appears twice still
// passes when it is listed. Example: keys {"b","a"} against {"a":1} fails the first check because
// "b" is absent.
RuntimeResult<void> require_exact_fields(const JsonValue& value,
                                         std::span<const std::string_view> keys,
                                         std::string_view label) {
  const JsonObject* object = value.if_object();
  if (object == nullptr) return runtime_failure(std::string(label) + " must be an object.");
  // Every listed key present and every present key listed: the two sets are
  // equal.
  const bool all_listed_present =
      std::all_of(keys.begin(), keys.end(),
                  [object](std::string_view key) { return object->find(key) != nullptr; });
  const bool all_present_listed =
      std::all_of(object->begin(), object->end(), [keys](const JsonMember& member) {
        // `keys` is scanned once for each member, so the cost grows with the product of the two
        // counts.
        return std::find(keys.begin(), keys.end(), member.key.view()) != keys.end();
      });
  if (!all_listed_present || !all_present_listed) {
    return runtime_failure(std::string(label) + " has unsupported or missing fields.");
  }
  return {};
}

// Passing kProgramCompilerProfile makes the error texts name the Program compiler, as the tests
// expect.
RuntimeResult<void> scan_sensitive_program_fields(const JsonValue& value, std::string_view path) {
  return reject_sensitive_fields(value, path, kProgramCompilerProfile);
}

// Uses the same profile as the scan above, so a failed check reports as "<label>.<key> must be one
// lowercase SHA-256."
RuntimeResult<std::string> require_program_lowercase_sha256(const JsonValue& parent,
                                                            std::string_view key,
                                                            std::string_view label) {
  return require_lowercase_sha256(parent, key, label, kProgramCompilerProfile);
}

}  // namespace quorvane
