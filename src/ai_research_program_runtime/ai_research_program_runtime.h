// The locked research program runtime: reads the Program authority store and
// compiles, verifies and archives locked research Programs over a data folder.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Program stored-JSON helpers
//
// The Program authority store is read with the stored JSON helpers of the
// native runtime: require_field, require_array, require_bounded_string,
// require_boolean, require_unsigned_integer and project_required_fields keep
// their texts, and canonicalize_json_value and sorted_key_fingerprint are the
// canonical JSON module's. The helpers below carry the Program compiler's own
// texts (kProgramCompilerProfile) or have no native counterpart.

// An object whose set of keys is exactly the listed set, in any order: "{label}
// must be an object." for any other value, "{label} has unsupported or missing
// fields." when a listed key is absent or an unlisted key is present.
RuntimeResult<void> require_exact_fields(const JsonValue& value,
                                         std::span<const std::string_view> keys,
                                         std::string_view label);

// reject_sensitive_fields with "Sensitive field {path}.{key} cannot enter the
// Program compiler.".
RuntimeResult<void> scan_sensitive_program_fields(const JsonValue& value, std::string_view path);

// require_lowercase_sha256 with "{label}.{key} must be one lowercase SHA-256.".
RuntimeResult<std::string> require_program_lowercase_sha256(const JsonValue& parent,
                                                            std::string_view key,
                                                            std::string_view label);

}  // namespace quorvane
