// The strict readers of single stored fields, the projections of stored
// objects, the actor and disposition parsers and the store-fingerprint check.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// The member under `key`, or nullptr when it is absent or `parent` is not an
// object.
const JsonValue* find_member(const JsonValue& parent, std::string_view key) {
  const JsonObject* object = parent.if_object();
  return object != nullptr ? object->find(key) : nullptr;
}

std::unexpected<std::string> missing(std::string_view label, std::string_view key) {
  return runtime_failure(std::string(label) + " is missing " + std::string(key) + ".");
}

// "{label}.{key}{rule}".
std::unexpected<std::string> breaks_rule(std::string_view label, std::string_view key,
                                         std::string_view rule) {
  std::string message(label);
  message += '.';
  message += key;
  message += rule;
  return runtime_failure(std::move(message));
}

// Only the outer edges are tested: a text with white space inside, such as "a b", passes, while "
// a" or "a\n" fails. The bound counts bytes, not characters.
bool is_bounded_text(std::string_view text) {
  // A text equal to its trimmed form and not empty is not empty after trimming.
  return !text.empty() && text.size() <= kBoundedTextMaxBytes &&
         trim_unicode_white_space(text).size() == text.size();
}

// One member of a projection: the listed key and the member's value.
using ListedMember = std::pair<std::string_view, const JsonValue*>;

// The listed members of `value` in ascending key order, each once, with the
// texts of project_required_fields.
RuntimeResult<std::vector<ListedMember>> listed_members(const JsonValue& value,
                                                        std::span<const std::string_view> keys,
                                                        std::string_view label) {
  // The first key in `keys` order whose member is absent is the one reported, because the lookup
  // runs before sorting. Duplicate keys in `keys` are allowed: they become adjacent after the sort
  // and point at the same looked-up member, so `std::unique` keeps one. For example, keys {"b",
  // "a", "b"} give [(a, …), (b, …)].
  const JsonObject* object = value.if_object();
  if (object == nullptr) return runtime_failure(std::string(label) + " must be an object.");
  std::vector<ListedMember> members;
  members.reserve(keys.size());
  for (const std::string_view key : keys) {
    const JsonValue* member = object->find(key);
    // The message reads "{label} is missing {key}.", for example "lineage store is missing
    // version.".
    if (member == nullptr) return missing(label, key);
    members.emplace_back(key, member);
  }
  // Pairs compare by key first, so the result is in ascending byte order of the listed keys,
  // independent of the object's own member order.
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return members;
}

}  // namespace

// Only presence is checked here, so a member of any type, null included, is returned; the pointer
// refers into `parent` and lives only as long as it does.
RuntimeResult<const JsonValue*> require_field(const JsonValue& parent, std::string_view key,
                                              std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  if (member == nullptr) return missing(label, key);
  return member;
}

RuntimeResult<const JsonList*> require_array(const JsonValue& parent, std::string_view key,
                                             std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  if (member == nullptr) return missing(label, key);
  const JsonList* list = member->if_list();
  // An absent member and a present non-array member give different messages. The second is, for
  // example, "lineage store.records must be an array.".
  if (list == nullptr) return breaks_rule(label, key, " must be an array.");
  return list;
}

// Null, non-text, empty and edge-padded values all fail with one message. The result is an owning
// copy, so it outlives `parent`.
RuntimeResult<std::string> require_bounded_string(const JsonValue& parent, std::string_view key,
                                                  std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  if (member == nullptr) return missing(label, key);
  const auto text = member->if_text();
  if (!text || !is_bounded_text(*text)) {
    return breaks_rule(label, key, " must be a bounded non-empty string.");
  }
  return std::string(*text);
}

RuntimeResult<std::optional<std::string>> require_nullable_bounded_string(const JsonValue& parent,
                                                                          std::string_view key,
                                                                          std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  // An absent key is still an error here; only a member that is present and null yields an empty
  // optional.
  if (member == nullptr) return missing(label, key);
  // Null is tested before text, so null never reaches the bounded-text rule, which would reject
  // it.
  if (member->is_null()) return std::optional<std::string>();
  const auto text = member->if_text();
  if (!text || !is_bounded_text(*text)) {
    return breaks_rule(label, key, " must be null or a bounded string.");
  }
  return std::optional<std::string>(*text);
}

RuntimeResult<bool> require_boolean(const JsonValue& parent, std::string_view key,
                                    std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  if (member == nullptr) return missing(label, key);
  const bool* flag = member->if_boolean();
  if (flag == nullptr) return breaks_rule(label, key, " must be boolean.");
  return *flag;
}

RuntimeResult<std::uint64_t> require_unsigned_integer(const JsonValue& parent, std::string_view key,
                                                      std::string_view label) {
  const JsonValue* member = find_member(parent, key);
  if (member == nullptr) return missing(label, key);
  // Only a value the JSON layer holds as an unsigned integer passes; any other number kind fails
  // with the rule message.
  const std::uint64_t* number = member->if_unsigned();
  if (number == nullptr) return breaks_rule(label, key, " must be an unsigned integer.");
  return *number;
}

RuntimeResult<std::string> require_lowercase_sha256(const JsonValue& parent, std::string_view key,
                                                    std::string_view label,
                                                    const StoredJsonProfile& profile) {
  // Failures of the bounded-string read pass through with their own text. Only a well-formed
  // string that is not lowercase SHA-256 hex gets the message framed by the profile's prefix and
  // suffix around "{label}.{key}".
  auto text = require_bounded_string(parent, key, label);
  if (text && !is_lowercase_sha256_hex(*text)) {
    std::string message(profile.sha256_prefix);
    message += label;
    message += '.';
    message += key;
    message += profile.sha256_suffix;
    return runtime_failure(std::move(message));
  }
  return text;
}

RuntimeResult<void> require_schema(const JsonValue& parent, std::string_view expected,
                                   std::string_view label) {
  const auto schema = require_bounded_string(parent, "schema", label);
  if (!schema) return std::unexpected(schema.error());
  // The schema must match `expected` exactly; a missing or malformed schema is reported by the
  // string reader first.
  if (*schema != expected) return runtime_failure(std::string(label) + " schema is unsupported.");
  return {};
}

RuntimeResult<JsonValue> project_required_fields(const JsonValue& value,
                                                 std::span<const std::string_view> keys,
                                                 std::string_view label) {
  // The projection fails in the same cases as listed_members. It keeps only the listed keys, each
  // once, in ascending order, with every other member of `value` dropped.
  const auto members = listed_members(value, keys, label);
  if (!members) return std::unexpected(members.error());
  std::vector<JsonMember> copies;
  copies.reserve(members->size());
  for (const auto& [key, member] : *members)
    copies.push_back(JsonMember{std::string(key), *member});
  return JsonValue::object(JsonObject::from_members(std::move(copies)));
}

RuntimeResult<std::string> projected_fingerprint(const JsonValue& value,
                                                 std::span<const std::string_view> keys,
                                                 std::string_view label) {
  // This shares listed_members with project_required_fields, so both see the same members and the
  // same failures for the same keys.
  const auto members = listed_members(value, keys, label);
  if (!members) return std::unexpected(members.error());
  // The members are in key order, so this is the canonical text of the
  // projection.
  return json_fingerprint([&members](JsonWriter& writer) {
    writer.begin_object();
    for (const auto& [key, member] : *members) writer.key(key).value(*member);
    writer.end_object();
  });
}

RuntimeResult<AiSearchActor> parse_native_actor(std::string_view text) {
  // The matching index is cast directly to the enum, so the order of kAiSearchActorTexts must
  // follow the enumerators' declaration order. Comparison is exact and case-sensitive.
  for (std::size_t at = 0; at < kAiSearchActorTexts.size(); ++at) {
    if (text == kAiSearchActorTexts[at]) return static_cast<AiSearchActor>(at);
  }
  return runtime_failure("Native research actor " + std::string(text) + " is unsupported.");
}

RuntimeResult<AiSearchBranchDisposition> parse_native_disposition(std::string_view text) {
  // As with actors, the table index becomes the enumerator, so table order and enum order must
  // agree.
  for (std::size_t at = 0; at < kAiSearchBranchDispositionTexts.size(); ++at) {
    if (text == kAiSearchBranchDispositionTexts[at]) {
      return static_cast<AiSearchBranchDisposition>(at);
    }
  }
  return runtime_failure("Native research branch disposition " + std::string(text) +
                         " is unsupported.");
}

RuntimeResult<void> verify_store_fingerprint(const JsonValue& store, std::string_view label) {
  // The fingerprint is computed first, so a missing projected key is reported before a missing or
  // malformed storeFingerprintSha256.
  const auto computed = projected_fingerprint(store, kStoreFingerprintKeys, label);
  if (!computed) return std::unexpected(computed.error());
  const auto stored = require_lowercase_sha256(store, "storeFingerprintSha256", label);
  if (!stored) return std::unexpected(stored.error());
  // Both sides are lowercase hex from the same canonical writer convention, so plain string
  // equality is the comparison.
  if (*stored != *computed) {
    return runtime_failure(std::string(label) + " fingerprint does not match its content.");
  }
  return {};
}

}  // namespace quorvane
