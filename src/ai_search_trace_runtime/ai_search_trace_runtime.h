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
// The native lineage store: every lineage record, checked against the Design
// it names, branch by branch.
//
// The compilation of one locked Design: both stores loaded and verified, every
// measured branch bound to its Run's training trace and to its mission's
// evidence ledger, the Design's trial register compiled, re-verified and
// sealed in a durable-trace register.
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
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_trials/ai_search_trials.h"
#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "platform/platform.h"
#include "research_evidence/research_evidence.h"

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
// with the reader's line and column). The document's tree views its bytes.
RuntimeResult<JsonDocument> read_bounded_json_file(const std::string& path, std::string_view label,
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

// ---------------------------------------------------------------------------
// The native research lineage

inline constexpr std::string_view kNativeLineageStoreFileName =
    "native-research-lineage-v1-store.json";
inline constexpr std::string_view kNativeLineageStoreSchema =
    "quorvane.native_research_lineage_store.v1";
inline constexpr std::string_view kNativeLineageRecordSchema =
    "quorvane.native_research_lineage_record.v1";
inline constexpr std::string_view kNativeLineageReceiptSchema =
    "quorvane.native_research_lineage_receipt.v2";
inline constexpr std::string_view kLocalProofVerificationSchema =
    "quorvane.local_proof_verification.v1";

// The twelve keys of a lineage receipt that its fingerprint covers, in the
// order in which a missing one is reported.
inline constexpr std::string_view kNativeLineageReceiptFingerprintKeys[] = {
    "schema",
    "designId",
    "designFingerprintSha256",
    "missionId",
    "missionFingerprintSha256",
    "proofContractFingerprintSha256",
    "dataset",
    "trialAccounting",
    "branches",
    "plannerReceiptFingerprintSha256",
    "conclusion",
    "policy",
};

// The seven keys of a lineage record that its record fingerprint covers.
inline constexpr std::string_view kNativeLineageRecordFingerprintKeys[] = {
    "schema",     "lineageReceiptId", "lineageFingerprintSha256", "designId", "missionId",
    "recordedAt", "receipt"};

// What the lineage records of one Design branch. A measured branch has the
// state "completed", every optional text and both flags; a pruned branch has
// the state "pruned_before_backtest", no optional text and neither flag.
struct VerifiedLineageBranch {
  std::string state;
  std::optional<std::string> run_id;
  std::optional<std::string> dataset_id;
  std::optional<std::string> dataset_fingerprint_sha256;
  std::optional<std::string> research_evidence_receipt_sha256;
  std::optional<std::string> vesk_research_mission_id;
  std::optional<std::string> run_fingerprint;
  bool identity_verified = false;
  bool proof_receipt_verified = false;
};

// One verified lineage record; owns its texts.
struct VerifiedNativeLineage {
  std::string lineage_receipt_id;
  std::string lineage_fingerprint_sha256;  // the receipt's fingerprintSha256
  std::string record_fingerprint_sha256;
  std::string recorded_at;
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string mission_id;  // the planner mission, "ARM-" and more
  std::string mission_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  std::string dataset_id;
  std::string dataset_fingerprint_sha256;
  // One entry per declared branch, by branchKey; only looked up.
  std::unordered_map<std::string, VerifiedLineageBranch> branches;
};

// Verifies one record of the lineage store against the verified Design that
// its designId names, in this order: the record and receipt schemas; the
// receipt's fingerprint and lineageReceiptId; its Design, planner mission,
// proof contract and dataset; its policy; its branches, element by element in
// array order (each compared with the Design branch of its key, then its
// outcome: pruned, or measured with its Run, dataset, evidence receipt and
// proof verification; a repeated key is reported after the element's own
// checks); its trial accounting; the record's copies of the receipt's
// identities and the record fingerprint.
RuntimeResult<VerifiedNativeLineage> verify_native_lineage_record(
    const JsonValue& record, const VerifiedNativeDesign& design);

// Verifies the proofVerification of one measured lineage branch against the
// branch's already read Run ID, dataset ID and evidence receipt: its stored
// fingerprint, then its schema, Run, status and flags, identity, receipts and
// side effects. The messages name the Run ID.
RuntimeResult<void> verify_lineage_proof_verification(const JsonValue& branch,
                                                      std::string_view run_id,
                                                      std::string_view dataset_id,
                                                      std::string_view research_evidence_receipt);

// The failure text for a lineage record whose designId names no verified
// Design; it names the record's lineageReceiptId, or "(unknown)" when that
// cannot be read.
std::string absent_lineage_design_error(const JsonValue& record);

// ---------------------------------------------------------------------------
// Loading one locked native Design

// The dataset of a Design as the design store holds it.
struct NativeDesignDatasetView {
  std::string dataset_id;
  std::string fingerprint_sha256;
  std::string asset;
  std::string timeframe;
  std::uint64_t bar_count = 0;
  std::string generator;

  friend bool operator==(const NativeDesignDatasetView&, const NativeDesignDatasetView&) = default;
};

// The proof contract of a Design as Program authority records it.
struct NativeDesignProofContractView {
  std::string schema;
  std::string fingerprint_sha256;  // the contract's proofContractFingerprintSha256

  friend bool operator==(const NativeDesignProofContractView&,
                         const NativeDesignProofContractView&) = default;
};

// The current Design as the design store holds it, in the form in which
// Program authority locks it (without the lock time).
struct LockedNativeDesignView {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string catalog_fingerprint_sha256;
  std::string proof_profile;
  NativeDesignDatasetView dataset;
  NativeDesignProofContractView proof_contract;
  std::uint64_t raw_branch_attempt_count = 0;
  std::uint64_t measured_branch_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::string branch_registry_fingerprint_sha256;
  std::vector<ProgramBranchAuthority> branches;  // in Design order

  friend bool operator==(const LockedNativeDesignView&, const LockedNativeDesignView&) = default;
};

// The identities of a locked Design and of its lineage, in record order.
struct NativeDesignAuthority {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string design_record_fingerprint_sha256;
  std::string design_store_fingerprint_sha256;
  std::string lineage_receipt_id;
  std::string lineage_fingerprint_sha256;
  std::string lineage_record_fingerprint_sha256;
  std::string lineage_store_fingerprint_sha256;
  std::string planner_mission_id;  // the lineage's missionId: the register's research mission
  std::string planner_mission_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;

  friend bool operator==(const NativeDesignAuthority&, const NativeDesignAuthority&) = default;
};

// One locked Design with its lineage, as both stores hold them.
struct LoadedNativeDesign {
  NativeDesignAuthority authority;
  LockedNativeDesignView view;
  std::string design_locked_at;     // the design record's lockedAt
  std::string lineage_recorded_at;  // the lineage record's recordedAt
  std::string dataset_id;
  std::string dataset_fingerprint_sha256;
  std::vector<VerifiedNativeBranch> branches;  // in Design order
  std::unordered_map<std::string, VerifiedLineageBranch> lineage_branches;
  AiSearchCompletenessAttestation completeness_attestation;
};

// Verifies the whole design store, selects the Design `design_id` ("Locked
// native research design {} was not found."), then reads and verifies the
// whole lineage store ("native-research-lineage-v1-store.json"): the file, the
// sensitive-key walk, schema, version, record bound and fingerprint, then
// every record against the Design it names, in array order, each in full
// before its place in the lineageReceiptId order is checked. Exactly one
// lineage must name the requested Design. The ID is compared for equality
// only; its form is the caller's to check.
RuntimeResult<LoadedNativeDesign> load_locked_native_design(
    const std::string& data_folder, std::string_view design_id,
    const FileSystem& fs = real_file_system());

// Inserts every branch's branchKey with its branchId into `index`, in list
// order; a later branch under the same key replaces the earlier one.
void index_branch_ids_by_key(std::span<const VerifiedNativeBranch> branches,
                             std::unordered_map<std::string, std::string>& index);

// ---------------------------------------------------------------------------
// Training traces and their evidence ledgers

inline constexpr std::string_view kTrainingTraceFolderName = "ai-search-training-traces-v1";
inline constexpr std::string_view kResearchEvidenceFolderName = "research-evidence-v1";

// The training-trace file of a Run: the data folder, the trace folder, and the
// sha256_hex of the Run ID's bytes (untrimmed) followed by ".json".
std::string training_trace_path(std::string_view data_folder, std::string_view run_id);

// Binds a parsed trace to its mission's evidence store below the data folder:
// the trace's Run ID text; the store receipt (its integrity must be
// "verified"), then the latest verified ledger, whose mission must be the
// trace's; exactly one branch_selected event for the Run, whose metadata names
// the trace receipt fingerprint that the trace must verify against; the
// selected event's fields against the trace; exactly one branch_measured event
// of the selected branch, Run, proof key and candidate. Engine failures become
// their display text. Reads the store twice and nothing else.
RuntimeResult<void> verify_trace_against_evidence_ledger(const std::string& data_folder,
                                                         const AiSearchTrainingTraceReceipt& trace,
                                                         const FileSystem& fs = real_file_system());

// The branch_selected events whose runId is exactly the trace's, in ledger
// order.
std::vector<const ResearchLedgerEvent*> find_selected_branch_events(
    std::span<const ResearchLedgerEvent> events, const AiSearchTrainingTraceReceipt& trace);

// The number of branch_measured events whose branchId, runId, proofKey and
// candidate fingerprint are present and equal to `branch_id` and the trace's
// runId, proofKey and selected candidate fingerprint.
std::size_t count_matching_measured_events(std::span<const ResearchLedgerEvent> events,
                                           std::string_view branch_id,
                                           const AiSearchTrainingTraceReceipt& trace);

// ---------------------------------------------------------------------------
// The durable-trace trial register

inline constexpr std::string_view kDurableTraceRegisterSchema =
    "quorvane.durable_trace_ai_search_trial_register.v1";
inline constexpr std::string_view kDurableTraceRegisterEngine =
    "vesk_locked_native_design_ai_search_trial_compiler_v1";
inline constexpr std::string_view kDurableTraceRegisterStatus = "complete_locked_search_universe";
inline constexpr std::string_view kDurableTraceRegisterStatement =
    "The compiler verified the immutable native design and lineage stores, derived every branch "
    "and Run ID from those archives, then loaded each measured training return series from its "
    "Run-bound Vesk trace. The complete declared macro search universe is safe to audit.";
inline constexpr std::string_view kDurableTraceRegisterLimitation =
    "Complete search-universe accounting does not make unmeasured pruned branches statistically "
    "observable. If any branch was pruned before backtest, the global macro effective trial "
    "count remains unavailable. Inner effective counts are never added or multiplied, and this "
    "receipt cannot authorize promotion, publication or trading.";

// One declared branch of a locked Design, checked against its lineage.
struct LockedTrialBranch {
  std::string branch_id;
  std::string branch_key;
  std::string hypothesis_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string family;
  std::optional<std::string> parent_branch_id;  // absent for a root branch
  std::optional<std::string> run_id;            // present for a measured branch
  std::optional<std::string> prune_reason;
  std::optional<std::string> prune_evidence;
  std::uint64_t seed = 0;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  AiSearchActor actor = AiSearchActor::Agent;
};

// What the register of one locked Design is compiled from.
struct LockedDesignTrialInput {
  std::string research_mission_id;  // the Design's planner mission
  std::string design_fingerprint_sha256;
  std::vector<LockedTrialBranch> branches;  // in Design order
  std::uint64_t minimum_pair_overlap = 0;
  AiSearchCompletenessAttestation completeness_attestation;
};

// What the lineage records about the trace of one measured branch.
struct LineageTraceAuthority {
  std::string research_mission_id;  // the lineage branch's veskResearchMissionId
  std::string research_evidence_receipt_sha256;
  std::string dataset_fingerprint_sha256;  // the Design's dataset
  std::string run_fingerprint;
};

// The trace authority of a Design: one entry per measured branch, by branchKey.
using TraceAuthorityMap = std::unordered_map<std::string, LineageTraceAuthority>;

// One measured branch bound to its trace; fields in record order.
struct MeasuredTraceBinding {
  std::string branch_key;
  std::string run_id;
  std::string trace_research_mission_id;
  std::string research_evidence_receipt_sha256;
  std::string training_scope_fingerprint_sha256;
  std::string training_trace_receipt_sha256;
};

// The compiled register of one locked Design, 27 fields in record order. The
// eight side-effect flags are always false.
struct DurableTraceAiSearchTrialRegister {
  std::string schema;
  std::string engine;
  std::string status;
  std::string research_mission_id;
  std::string design_fingerprint_sha256;
  std::string proof_dataset_fingerprint_sha256;
  std::string training_return_series_method;
  std::uint64_t observation_count = 0;
  std::vector<MeasuredTraceBinding> measured_traces;  // ascending by branchKey bytes
  bool trace_identity_verified = false;
  bool design_registry_verified = false;
  bool safe_to_use_for_declared_scope = false;
  bool safe_to_use_as_complete_search_universe = false;
  NativeDesignAuthority design_authority;
  AiSearchTrialRegisterReport trial_register;
  AiSearchTrialRegisterVerificationReceipt trial_register_verification;
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  bool writes_clipboard = false;
  bool opens_tradingview = false;
  bool publishes_report = false;
  bool places_orders = false;
  bool uses_network = false;
  std::string statement;
  std::string limitation;
  std::string receipt_fingerprint_sha256;
};

// The register with the register input it was compiled from.
struct CompiledDurableTraceRegister {
  DurableTraceAiSearchTrialRegister compiled_register;
  AiSearchTrialRegisterInput trial_register_input;
};

// Compiles the register of one locked Design. Checks the mission, the Design
// fingerprint, the branch count, that a branch is measured and every branch's
// two fingerprints before any trace is read; then, branch by branch in input
// order, reads the measured branch's trace file (a regular file of at most
// kStoredFileByteLimit bytes), parses it, binds it to its evidence ledger and
// to the lineage's trace authority, and requires one proof dataset, return
// series method and observation count across the traces. The trial register
// is compiled from the branch inputs, verified by rebuilding it, and sealed.
RuntimeResult<CompiledDurableTraceRegister> compile_durable_trace_trial_register(
    const std::string& data_folder, const LockedDesignTrialInput& input,
    const NativeDesignAuthority& authority, const TraceAuthorityMap& trace_authority,
    const FileSystem& fs = real_file_system());

// Fills an empty `slot` with `value`; a slot that holds other bytes fails with
// "Measured AI search branches do not share one {label}.".
RuntimeResult<void> require_shared_trace_value(std::optional<std::string>& slot,
                                               std::string_view value, std::string_view label);

// Writes the register in record order: its 27 keys, the Design authority and
// every binding in their declared orders, the nested trial register and its
// verification receipt by their own record-order writers.
void write_durable_trace_trial_register(JsonWriter& writer,
                                        const DurableTraceAiSearchTrialRegister& reg);

// The register's fingerprint: sha256_hex of its record-order text with
// receiptFingerprintSha256 "". Writing cannot fail.
std::string hash_compiled_register(const DurableTraceAiSearchTrialRegister& reg);

// ---------------------------------------------------------------------------
// Compiling one locked native Design

// The range of the minimum pair overlap a locked Design is compiled with.
inline constexpr std::uint64_t kLockedDesignMinimumPairOverlapMin = 3;
inline constexpr std::uint64_t kLockedDesignMinimumPairOverlapMax = 10'000;

struct LockedNativeDesignRequest {
  std::string design_id;  // "ANR-" and 16 digits 0-9, A-F
  std::uint64_t minimum_pair_overlap = 0;
};

// The compiled Design; never written as JSON.
struct LockedNativeDesignCompilation {
  DurableTraceAiSearchTrialRegister compiled_register;
  AiSearchTrialRegisterInput trial_register_input;
  LockedNativeDesignView design_view;
  std::string design_locked_at;
  std::string lineage_recorded_at;
};

// Compiles one locked native Design: checks the request's Design ID form and
// overlap before any file is read, loads the Design and its lineage, checks
// every Design branch against its lineage branch in Design order (outcome,
// dataset, Run and evidence identities, then its parent), and compiles the
// durable-trace register with the planner mission as research mission.
RuntimeResult<LockedNativeDesignCompilation> compile_locked_native_design(
    const std::string& data_folder, const LockedNativeDesignRequest& request,
    const FileSystem& fs = real_file_system());

}  // namespace quorvane
