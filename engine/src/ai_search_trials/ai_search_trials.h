// The AI search trial register: the declared macro branches of one locked
// Design (or of a whole Program), each measured on training data or pruned
// before backtest, counted and sealed with the effective number of independent
// trials among the measured ones.
//
// compile_ai_search_trial_register validates and normalizes an input, asks the
// effective-trial estimator about the measured return series and seals the
// report; verify_ai_search_trial_register rebuilds a report and compares it
// with an expected one. Every record has a record-order writer (the text every
// fingerprint is taken of) and, where responses carry it, a value form with the
// same content in sorted key order. No key is ever left out: absent optionals
// are written as null in both forms. The report and the records it nests are
// read back from JSON text by strict readers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Records

// Who acted on a branch. The variant text is the only external form.
enum class AiSearchActor : std::uint8_t { Agent, Human, DeterministicSystemRule };
inline constexpr std::array<std::string_view, 3> kAiSearchActorTexts = {
    "agent", "human", "deterministic_system_rule"};

// What became of a branch. The variant text is the only external form.
enum class AiSearchBranchDisposition : std::uint8_t { Measure, PruneBeforeBacktest };
inline constexpr std::array<std::string_view, 2> kAiSearchBranchDispositionTexts = {
    "measure", "prune_before_backtest"};

std::string_view ai_search_actor_text(AiSearchActor actor);
std::string_view ai_search_branch_disposition_text(AiSearchBranchDisposition disposition);

struct AiSearchCompletenessAttestation {
  bool all_considered_branches_declared = false;
  bool all_branches_locked_before_first_proof = false;
  AiSearchActor attested_by = AiSearchActor::Agent;
};

// The inner effective-trial evidence behind a measured branch's proof.
struct AiSearchInnerTrialReceipt {
  std::uint64_t raw_trial_count = 0;
  double effective_trial_count = 0.0;
  std::string effective_trial_count_status;
  std::string effective_trial_count_method;
  std::string research_evidence_receipt_sha256;
};

// One declared macro branch, fields in record order.
struct AiSearchTrialBranchInput {
  std::string branch_id;
  std::string branch_key;
  std::optional<std::string> parent_branch_id;
  std::string hypothesis_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string family;
  std::uint64_t seed = 0;
  AiSearchActor actor = AiSearchActor::Agent;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  std::optional<std::string> prune_reason;
  std::optional<std::string> prune_evidence;
  std::optional<std::vector<double>> measured_training_returns;
  std::optional<std::string> proof_receipt_sha256;
  std::optional<AiSearchInnerTrialReceipt> inner_trial_evidence;
  bool holdout_used_for_selection = false;
};

inline constexpr std::string_view kAiSearchTrialRegisterInputSchema =
    "quorvane.ai_search_trial_register_input.v1";

// The input of one register, fields in record order. Exists in memory only.
struct AiSearchTrialRegisterInput {
  std::string schema;
  std::string research_mission_id;
  std::string design_fingerprint_sha256;
  AiSearchCompletenessAttestation completeness_attestation;
  std::uint64_t minimum_pair_overlap = 0;
  std::vector<AiSearchTrialBranchInput> branches;
};

// One branch of the register, fields in record order.
struct AiSearchTrialBranchReceipt {
  std::string branch_id;
  std::string branch_key;
  std::optional<std::string> parent_branch_id;
  std::string hypothesis_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string family;
  std::uint64_t seed = 0;
  AiSearchActor actor = AiSearchActor::Agent;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  std::optional<std::string> prune_reason;
  std::optional<std::string> prune_evidence;
  std::uint64_t measured_training_observation_count = 0;
  std::optional<std::string> training_return_series_fingerprint_sha256;
  std::optional<std::string> proof_receipt_sha256;
  std::optional<AiSearchInnerTrialReceipt> inner_trial_evidence;
  bool holdout_used_for_selection = false;
  std::string branch_receipt_fingerprint_sha256;
};

inline constexpr std::string_view kAiSearchTrialRegisterSchema =
    "quorvane.ai_search_trial_register.v1";

// The trial register, 31 fields in record order.
struct AiSearchTrialRegisterReport {
  std::string schema;
  std::string engine;
  std::string status;
  std::string method;
  std::string research_mission_id;
  std::string design_fingerprint_sha256;
  AiSearchCompletenessAttestation completeness_attestation;
  std::uint64_t raw_macro_trial_count = 0;
  std::uint64_t measured_macro_trial_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::uint64_t measured_observation_count = 0;
  std::uint64_t minimum_pair_overlap = 0;
  EffectiveTrialReport measured_macro_effective_trials;
  std::optional<double> measured_macro_effective_trial_count;
  std::optional<double> global_macro_effective_trial_count;
  std::string global_macro_effective_trial_count_status;
  std::optional<double> hierarchical_effective_trial_count;
  std::string hierarchical_effective_trial_count_status;
  bool inner_effective_counts_are_additive = false;
  std::string effective_trial_scope;
  std::vector<AiSearchTrialBranchReceipt> branches;
  std::string input_contract_fingerprint_sha256;
  std::string branch_registry_fingerprint_sha256;
  std::string measured_branch_matrix_fingerprint_sha256;
  bool training_only = false;
  bool holdout_used_for_selection = false;
  std::string selection_use;
  std::string downstream_trial_count_policy;
  std::string assumption;
  std::string limitation;
  std::string receipt_fingerprint_sha256;
};

// The outcome of verifying a register by rebuilding it, 27 fields in record
// order. The ten side-effect flags are always false.
struct AiSearchTrialRegisterVerificationReceipt {
  std::string schema;
  std::string engine;
  std::string status;
  bool verified = false;
  bool accounting_safe_to_read = false;
  bool measured_effective_trial_estimate_safe_to_use = false;
  std::string expected_report_receipt_sha256;
  std::string expected_report_body_fingerprint_sha256;
  bool expected_report_receipt_matches_body = false;
  std::string recomputed_report_receipt_sha256;
  std::string expected_input_contract_fingerprint_sha256;
  std::string recomputed_input_contract_fingerprint_sha256;
  std::string expected_branch_registry_fingerprint_sha256;
  std::string recomputed_branch_registry_fingerprint_sha256;
  std::string expected_measured_branch_matrix_fingerprint_sha256;
  std::string recomputed_measured_branch_matrix_fingerprint_sha256;
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  bool writes_clipboard = false;
  bool opens_tradingview = false;
  bool publishes_report = false;
  bool places_orders = false;
  bool uses_network = false;
  bool reads_input_files = false;
  bool writes_files = false;
  std::string receipt_fingerprint_sha256;
};

// ---------------------------------------------------------------------------
// Validation

// A validated input: identity texts trimmed, fingerprints lower-cased, blank
// optional texts removed, branches sorted by branchKey bytes (stable), and the
// common length of every measured return series.
struct NormalizedTrialRegisterInput {
  AiSearchTrialRegisterInput input;
  std::uint64_t aligned_length = 0;
};

// Checks `input` rule by rule in a fixed order and returns its normalized copy,
// or the Parse error of the first rule it breaks. `input` is not changed.
EngineResult<NormalizedTrialRegisterInput> validate_ai_search_trial_register_input(
    const AiSearchTrialRegisterInput& input);

// ---------------------------------------------------------------------------
// Build and verification

// Validates `input`, estimates the effective trials of its measured branches
// (series in branchKey order) and returns the sealed report. Fails with the
// first validation error or the estimator's error, unchanged. Deterministic.
EngineResult<AiSearchTrialRegisterReport> compile_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input);

// The same, with the float text of the return series taken from and added to
// `float_lists`, so that a caller building several registers over the same
// series writes each series' text once. The report does not change.
EngineResult<AiSearchTrialRegisterReport> compile_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, FloatListTextCache& float_lists);

// sha256_hex of the report's record-order text, exactly as the report holds it
// (a caller checking the own fingerprint empties that field first).
std::string fingerprint_trial_register_report(const AiSearchTrialRegisterReport& report);

// Rebuilds the register from `input` and compares it with `expected`. A
// difference is reported inside the sealed receipt ("identity_mismatch"); only
// a failing rebuild is an error, returned unchanged.
EngineResult<AiSearchTrialRegisterVerificationReceipt> verify_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, const AiSearchTrialRegisterReport& expected);

// The same, with the float text of the return series shared through
// `float_lists` as compile_ai_search_trial_register does.
EngineResult<AiSearchTrialRegisterVerificationReceipt> verify_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, const AiSearchTrialRegisterReport& expected,
    FloatListTextCache& float_lists);

// True when all 31 fields are equal: texts byte for byte, optional floats both
// absent or numerically equal, the nested estimate by
// effective_trial_reports_equal and the branches by trial_branch_receipts_equal.
bool trial_register_reports_equal(const AiSearchTrialRegisterReport& a,
                                  const AiSearchTrialRegisterReport& b);

// True when both lists have the same length and the receipts at each position
// are equal in all 17 fields. Order matters.
bool trial_branch_receipts_equal(const std::vector<AiSearchTrialBranchReceipt>& a,
                                 const std::vector<AiSearchTrialBranchReceipt>& b);

// ---------------------------------------------------------------------------
// Record-order writers (canonical JSON, declared key order, every key written)

void write_ai_search_actor_field(JsonWriter& writer, std::string_view key, AiSearchActor actor);
void write_branch_disposition_field(JsonWriter& writer, std::string_view key,
                                    AiSearchBranchDisposition disposition);
void write_completeness_attestation(JsonWriter& writer,
                                    const AiSearchCompletenessAttestation& attestation);
void write_inner_trial_receipt(JsonWriter& writer, const AiSearchInnerTrialReceipt& receipt);
void write_trial_branch_input(JsonWriter& writer, const AiSearchTrialBranchInput& branch);
// The six keys of the input; the input contract is this text of the normalized input.
void write_trial_register_input(JsonWriter& writer, const AiSearchTrialRegisterInput& input);
void write_trial_branch_receipt(JsonWriter& writer, const AiSearchTrialBranchReceipt& receipt);
void serialize_trial_register_report(JsonWriter& writer, const AiSearchTrialRegisterReport& report);
void encode_trial_register_verification_receipt(
    JsonWriter& writer, const AiSearchTrialRegisterVerificationReceipt& receipt);

// ---------------------------------------------------------------------------
// Value forms: the JSON value of each record's writer above (keys in byte
// order, the same content as the record-order text)

JsonValue completeness_attestation_to_value(const AiSearchCompletenessAttestation& attestation);
JsonValue inner_trial_receipt_to_value(const AiSearchInnerTrialReceipt& receipt);
JsonValue trial_branch_receipt_to_value(const AiSearchTrialBranchReceipt& receipt);
JsonValue trial_register_report_to_value(const AiSearchTrialRegisterReport& report);

// ---------------------------------------------------------------------------
// Reading (the strict record rule of the JSON reader)
//
// Every record is read from an object of exactly its keys (any order, keys
// matched by their decoded bytes) or from a list of all its values in record
// order; optional values may be null, and may be left out of the object form
// only. Undeclared keys are rejected, except inside the nested
// EffectiveTrialReport, whose reader skips them. Reading tests form and type
// only: every text, count and fingerprint is kept exactly as written, and no
// agreement between fields or receipts is required. Counts name the type word
// "usize" in their errors, `seed` names "u64", floats "f64"; an integer read
// into a float takes the nearest float. Each reader starts in front of a value
// and ends just after it, or fails with one positioned JsonReadError.

// An actor by the enum rule: "agent", "human" or "deterministic_system_rule",
// or an object whose one key is such a text with the value null.
JsonReadResult<AiSearchActor> read_ai_search_actor(JsonReader& reader);
// A disposition by the enum rule: "measure" or "prune_before_backtest".
JsonReadResult<AiSearchBranchDisposition> read_ai_search_branch_disposition(JsonReader& reader);

// The 3-key attestation ("struct AiSearchCompletenessAttestation").
JsonReadResult<AiSearchCompletenessAttestation> read_ai_search_completeness_attestation(
    JsonReader& reader);

// The 5-key inner receipt ("struct AiSearchInnerTrialReceipt"), all keys required.
JsonReadResult<AiSearchInnerTrialReceipt> read_inner_trial_receipt(JsonReader& reader);
// null gives nothing; anything else is read by read_inner_trial_receipt.
JsonReadResult<std::optional<AiSearchInnerTrialReceipt>> read_optional_inner_trial_receipt(
    JsonReader& reader);
// The position (0 to 4) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_inner_trial_receipt_field(std::string_view key);

// The 17-key branch receipt ("struct AiSearchTrialBranchReceipt").
JsonReadResult<AiSearchTrialBranchReceipt> read_trial_branch_receipt(JsonReader& reader);
// The position (0 to 16) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_trial_branch_receipt_field(std::string_view key);
// A JSON array of branch receipts, kept in the order given; no count, order or
// uniqueness is tested. The first failing element's error is returned unchanged.
JsonReadResult<std::vector<AiSearchTrialBranchReceipt>> read_trial_branch_receipt_list(
    JsonReader& reader);

// The 31-key report ("struct AiSearchTrialRegisterReport"), in object or list
// form; the three effective counts are its only optional keys.
JsonReadResult<AiSearchTrialRegisterReport> read_trial_register_report(JsonReader& reader);
// The object form alone, from just after the '{' up to the '}' (not consumed);
// key errors come back without a position.
JsonReadResult<AiSearchTrialRegisterReport> read_trial_register_report_object(JsonReader& reader);
// The position (0 to 30) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_trial_register_report_field(std::string_view key);

}  // namespace quorvane
