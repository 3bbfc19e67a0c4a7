// The native research design and lineage runtime: reads the immutable native
// research stores of a data folder, field by field, and verifies every record
// in them.
//
// Stored JSON helpers: the bounded file reader, the walk that refuses
// credential-like keys, the strict field readers with their fixed texts, the
// store-fingerprint check and the actor and disposition parsers. The texts in
// which the two compilers' helpers differ come from a StoredJsonProfile; the
// Program runtime uses the same helpers with its own profile.
//
// The native design store: every branch of a Design (its content fingerprints,
// derived IDs and prune rules), the branch set as a graph, every Design and its
// record, and the store as a whole.
//
// Every failure is one message text, passed up unchanged; the first failing
// check ends the operation and nothing partial is returned. Nothing is cached
// between calls and nothing is ever written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai_search_trials/ai_search_trials.h"
#include "canonical_json/canonical_json.h"
#include "platform/platform.h"

namespace quorvane {

// The result of a runtime operation: its value or one message text.
template <class T>
using RuntimeResult = std::expected<T, std::string>;

// A failure as an unexpected value, for `return runtime_failure("...");`.
inline std::unexpected<std::string> runtime_failure(std::string message) {
  return std::unexpected(std::move(message));
}

// ---------------------------------------------------------------------------
// Stored JSON helpers

// The texts in which the helpers of the two compilers differ.
struct StoredJsonProfile {
  // Follows "Sensitive field {path}.{key}".
  std::string_view sensitive_field_suffix;
  // Stands before and after "{label}.{key}" when a fingerprint text is not
  // lowercase SHA-256.
  std::string_view sha256_prefix;
  std::string_view sha256_suffix;
};

// The native runtime's texts.
inline constexpr StoredJsonProfile kAiSearchCompilerProfile = {
    " cannot enter the AI search compiler.", "AI search compiler ", " must be lowercase SHA-256."};

// The Program runtime's texts.
inline constexpr StoredJsonProfile kProgramCompilerProfile = {
    " cannot enter the Program compiler.", "", " must be one lowercase SHA-256."};

// The longest bounded text, in UTF-8 bytes.
inline constexpr std::size_t kBoundedTextMaxBytes = 4096;

// Reads the stored JSON document at `path` whole: inspects it with links
// followed ("Unable to inspect {label}: {error}"), refuses anything but a
// regular file of at most kStoredFileByteLimit bytes ("{label} is missing or
// exceeds its size bound.", also when the file grows past the bound before it
// is read), reads it ("Unable to read {label}: {error}") and parses it as one
// JSON text nested at most 127 deep ("{label} contains invalid JSON: {error}"
// with the reader's line and column).
RuntimeResult<JsonValue> read_bounded_json_file(const std::string& path, std::string_view label,
                                                const FileSystem& fs = real_file_system());

// Walks `value` depth first, object members in key byte order, each member's
// value before the next key, array elements in index order, and fails on the
// first key whose normalized form is one of "token", "bearer", "secret",
// "endpoint", "password", "sessiontoken", "authorization":
// "Sensitive field {path}.{key}" and the profile's suffix, with the key as
// written. `path` names `value` ("$" for a whole document); a member's path is
// "{path}.{key}", an element's "{path}[{index}]". Only keys are examined.
RuntimeResult<void> reject_sensitive_fields(
    const JsonValue& value, std::string_view path,
    const StoredJsonProfile& profile = kAiSearchCompilerProfile);

// `key` without "-" and "_", then lower-cased. Only the ASCII letters and
// U+212A KELVIN SIGN are mapped (see the implementation for why that is exact
// for the comparison with the seven names); every other character is kept.
std::string normalize_sensitive_key(std::string_view key);

// Field readers: each looks `key` up in `parent`, a parent that is not an
// object counting as one without the key ("{label} is missing {key}.").

// Any value under the key, null included; the pointer is never null.
RuntimeResult<const JsonValue*> require_field(const JsonValue& parent, std::string_view key,
                                              std::string_view label);

// An array ("{label}.{key} must be an array."); the pointer is never null.
RuntimeResult<const JsonList*> require_array(const JsonValue& parent, std::string_view key,
                                             std::string_view label);

// A bounded text: non-empty after trimming Unicode white space, equal to its
// trimmed form and at most 4096 bytes ("{label}.{key} must be a bounded
// non-empty string."). The text is returned as stored.
RuntimeResult<std::string> require_bounded_string(const JsonValue& parent, std::string_view key,
                                                  std::string_view label);

// null (nothing) or a bounded text ("{label}.{key} must be null or a bounded
// string."); an absent key is not null.
RuntimeResult<std::optional<std::string>> require_nullable_bounded_string(const JsonValue& parent,
                                                                          std::string_view key,
                                                                          std::string_view label);

// true or false ("{label}.{key} must be boolean.").
RuntimeResult<bool> require_boolean(const JsonValue& parent, std::string_view key,
                                    std::string_view label);

// A number of the unsigned-integer kind ("{label}.{key} must be an unsigned
// integer."): -1, -0, 3.0 and 1e2 are refused.
RuntimeResult<std::uint64_t> require_unsigned_integer(const JsonValue& parent, std::string_view key,
                                                      std::string_view label);

// A bounded text (with its texts) of exactly 64 digits 0-9 and a-f; otherwise
// the profile's prefix, "{label}.{key}" and its suffix.
RuntimeResult<std::string> require_lowercase_sha256(
    const JsonValue& parent, std::string_view key, std::string_view label,
    const StoredJsonProfile& profile = kAiSearchCompilerProfile);

// The member `schema`, a bounded text equal to `expected` ("{label} schema is
// unsupported.").
RuntimeResult<void> require_schema(const JsonValue& parent, std::string_view expected,
                                   std::string_view label);

// A new object holding deep copies of exactly the listed members of `value`:
// "{label} must be an object." for any other value, "{label} is missing
// {key}." for the first listed key that is absent. Other members are dropped.
RuntimeResult<JsonValue> project_required_fields(const JsonValue& value,
                                                 std::span<const std::string_view> keys,
                                                 std::string_view label);

// The sorted_key_fingerprint of project_required_fields(value, keys, label),
// with its failures, computed without copying the members.
RuntimeResult<std::string> projected_fingerprint(const JsonValue& value,
                                                 std::span<const std::string_view> keys,
                                                 std::string_view label);

// "agent", "human" and "deterministic_system_rule", exactly; otherwise
// "Native research actor {text} is unsupported.".
RuntimeResult<AiSearchActor> parse_native_actor(std::string_view text);

// "measure" and "prune_before_backtest", exactly; otherwise "Native research
// branch disposition {text} is unsupported.".
RuntimeResult<AiSearchBranchDisposition> parse_native_disposition(std::string_view text);

// Checks a store object's `storeFingerprintSha256` against the fingerprint of
// the store cut to `schema`, `version` and `records`: the projection first
// (its texts), then the stored text (the lowercase SHA-256 texts, so an
// upper-case fingerprint never reaches the comparison), then "{label}
// fingerprint does not match its content.".
RuntimeResult<void> verify_store_fingerprint(const JsonValue& store, std::string_view label);

// The canonical form and sorted_key_fingerprint of the canonical JSON module
// are used as they are: writing a value tree cannot fail.

// ---------------------------------------------------------------------------
// Native design branches and the branch graph

inline constexpr std::string_view kNativeResearchBranchSchema =
    "quorvane.native_research_branch.v1";
// The largest branch seed: 2^31 - 1.
inline constexpr std::uint64_t kNativeBranchSeedMax = 2'147'483'647;
// The shortest prune reason and prune evidence, in bytes.
inline constexpr std::size_t kNativePruneTextMinBytes = 12;

// One verified branch of a Design; owns its texts.
struct VerifiedNativeBranch {
  std::string branch_id;
  std::string branch_key;
  std::optional<std::string> parent_branch_key;  // absent for a root branch
  std::string hypothesis_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string branch_fingerprint_sha256;
  std::string family;
  std::uint64_t seed = 0;
  AiSearchActor actor = AiSearchActor::Agent;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  std::optional<std::string> prune_reason;  // present exactly for a pruned branch
  std::optional<std::string> prune_evidence;

  friend bool operator==(const VerifiedNativeBranch&, const VerifiedNativeBranch&) = default;
};

// The content-addressed ID of a fingerprint: `prefix` ("NRB-", "ANR-", ...)
// and the fingerprint's first 16 digits in upper case.
std::string content_addressed_id(std::string_view prefix, std::string_view fingerprint);

// Verifies one stored branch under the label "native design branch", in this
// order: schema; branchKey, parentBranchKey, family; seed and its bound; the
// hypothesis and falsifier; actor and disposition; the prune texts and their
// rule; the hypothesis fingerprint; the execution fingerprint, which binds the
// Design's `asset` and `timeframe`; the branch fingerprint, branchId and
// hypothesisId (the IDs are not read when the fingerprint differs); state.
RuntimeResult<VerifiedNativeBranch> verify_native_design_branch(const JsonValue& branch,
                                                                std::string_view asset,
                                                                std::string_view timeframe);

// Checks the branches of one Design, in Design order: branch keys, IDs, branch
// fingerprints and execution fingerprints each unique; then, from each branch
// S in turn, a walk up its parents that fails on a parent cycle or an unknown
// parent, naming S.
RuntimeResult<void> check_native_branch_graph(std::span<const VerifiedNativeBranch> branches);

// One locked branch as Program authority holds it, fields in record order.
struct ProgramBranchAuthority {
  std::string branch_id;
  std::string branch_key;
  std::optional<std::string> parent_branch_key;
  std::string hypothesis_fingerprint_sha256;
  std::string branch_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string family;
  std::uint64_t seed = 0;
  AiSearchActor actor = AiSearchActor::Agent;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;

  friend bool operator==(const ProgramBranchAuthority&, const ProgramBranchAuthority&) = default;
};

// The branches as Program authority records, in the same order; the prune
// texts are not carried.
std::vector<ProgramBranchAuthority> program_branch_authorities_from_native(
    std::span<const VerifiedNativeBranch> branches);

// The branch registry object of each branch, in the same order: the ten keys of
// ProgramBranchAuthority, parentBranchKey null when absent, seed an unsigned
// integer, actor and disposition as their texts.
std::vector<JsonValue> native_branch_registry_entries(
    std::span<const VerifiedNativeBranch> branches);

// The sorted_key_fingerprint of the array of the branches' registry objects.
std::string native_branch_registry_fingerprint(std::span<const VerifiedNativeBranch> branches);

// ---------------------------------------------------------------------------
// The native research design store

inline constexpr std::string_view kNativeDesignStoreFileName =
    "native-research-design-v1-store.json";
inline constexpr std::string_view kNativeDesignStoreSchema =
    "quorvane.native_research_design_store.v1";
inline constexpr std::string_view kNativeDesignRecordSchema =
    "quorvane.native_research_design_record.v1";
inline constexpr std::string_view kNativeDesignSchema = "quorvane.native_research_design.v1";
// The most records a native store holds.
inline constexpr std::size_t kNativeStoreRecordMax = 256;
// The most branches a native Design declares.
inline constexpr std::size_t kNativeDesignBranchMax = 32;

// The fourteen keys of a Design that its fingerprint covers, in the order in
// which a missing one is reported.
inline constexpr std::string_view kNativeDesignFingerprintKeys[] = {
    "schema",
    "objective",
    "actor",
    "asset",
    "timeframe",
    "selectionRule",
    "completenessAttestation",
    "catalog",
    "proofContract",
    "budget",
    "trialAccounting",
    "branches",
    "researchMission",
    "policy",
};

// The six keys of a design record that its record fingerprint covers.
inline constexpr std::string_view kNativeDesignRecordFingerprintKeys[] = {
    "schema",   "designId", "designFingerprintSha256", "catalogFingerprintSha256",
    "lockedAt", "design"};

// The three keys of a store object that its store fingerprint covers.
inline constexpr std::string_view kStoreFingerprintKeys[] = {"schema", "version", "records"};

// One verified design record; owns its texts.
struct VerifiedNativeDesign {
  std::string design_id;
  std::string design_fingerprint_sha256;  // the Design's fingerprintSha256
  std::string record_fingerprint_sha256;
  std::string locked_at;  // the record's lockedAt, equal to the Design's createdAt
  std::string catalog_fingerprint_sha256;
  std::string proof_profile;  // "native_deep_v2" or "quick"
  std::string asset;
  std::string timeframe;
  std::string generator;
  std::string proof_contract_schema;
  std::string proof_contract_fingerprint_sha256;
  std::string dataset_id;
  std::string dataset_fingerprint_sha256;
  std::string branch_registry_fingerprint_sha256;
  std::vector<VerifiedNativeBranch> branches;  // in Design order
  std::uint64_t bar_count = 0;
  std::uint64_t raw_branch_attempt_count = 0;
  std::uint64_t measured_branch_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  // Both flags true, attested by the Design's actor.
  AiSearchCompletenessAttestation completeness_attestation;
};

// The verified Designs of the store by designId, and the store's fingerprint.
struct VerifiedNativeDesignStore {
  std::map<std::string, VerifiedNativeDesign, std::less<>> designs;
  std::string store_fingerprint_sha256;
};

// Reads "native-research-design-v1-store.json" in `data_folder` and verifies
// it whole: the file, the sensitive-key walk, the store's schema, version,
// record bound and fingerprint; then every record in array order (its Design's
// fingerprint and ID, actor, catalog, proof profile, completeness, policy,
// proof contract, dataset, protocol, branches, branch order and graph, trial
// accounting, the record's identities and fingerprint), each record in full
// before the store's designId order is checked.
RuntimeResult<VerifiedNativeDesignStore> verify_native_design_store(
    const std::string& data_folder, const FileSystem& fs = real_file_system());

}  // namespace quorvane
