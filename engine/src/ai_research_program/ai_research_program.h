// The AI research program register: one Program of one to eight locked
// Designs, each handed in with its child trial-register input and the child
// trial register built from it, sealed with one global trial register over
// every branch of every Design.
//
// compile_ai_research_program_register checks the Program and every Design,
// re-verifies each child register, maps every child branch to program-wide
// identities, builds the global register and seals the report;
// verify_ai_research_program_register compiles again and compares. Every
// record has a record-order writer (the text every fingerprint is taken of)
// and a value form with the same content in sorted key order. No key is ever
// left out: absent optionals are written as null in both forms. The report and
// the records it nests, and the verification receipt, are read back from JSON
// text by strict readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ai_search_trials/ai_search_trials.h"
#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Input records (in memory only; never read or written as JSON)

inline constexpr std::string_view kAiResearchProgramRegisterInputSchema =
    "quorvane.ai_research_program_register_input.v1";
inline constexpr std::string_view kAiResearchProgramRegisterSchema =
    "quorvane.ai_research_program_register.v1";
inline constexpr std::string_view kAiResearchProgramRegisterVerificationSchema =
    "quorvane.ai_research_program_register_verification.v1";

struct AiResearchProgramCompletenessAttestation {
  bool all_designs_declared_before_first_proof = false;
  bool all_branch_sets_locked_before_first_proof = false;
  AiSearchActor attested_by = AiSearchActor::Agent;
};

// The one Program branch named for later review.
struct AiResearchProgramReviewNomination {
  std::string design_id;
  std::string branch_key;
};

// One locked Design with its child trial-register input and the child trial
// register compiled from that input.
struct AiResearchProgramDesignInput {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string dataset_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  AiSearchTrialRegisterInput trial_register_input;
  AiSearchTrialRegisterReport trial_register;
};

struct AiResearchProgramRegisterInput {
  std::string schema;
  std::string research_program_id;
  std::string objective_fingerprint_sha256;
  AiResearchProgramCompletenessAttestation completeness_attestation;
  std::uint64_t minimum_pair_overlap = 0;
  std::optional<AiResearchProgramReviewNomination> review_nomination;
  bool holdout_used_for_program_selection = false;
  std::vector<AiResearchProgramDesignInput> designs;  // any order
};

// ---------------------------------------------------------------------------
// Output records, fields in record order

struct AiResearchProgramDesignReceipt {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string research_mission_id;
  std::string dataset_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  std::uint64_t raw_macro_trial_count = 0;
  std::uint64_t measured_macro_trial_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::string trial_register_receipt_sha256;
  std::string trial_register_verification_receipt_sha256;
  std::string branch_registry_fingerprint_sha256;
  std::string measured_branch_matrix_fingerprint_sha256;
};

struct AiResearchProgramBranchReceipt {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string research_mission_id;
  std::string branch_id;
  std::string branch_key;
  std::string program_branch_id;
  std::string program_branch_key;
  std::optional<std::string> parent_program_branch_id;
  std::string execution_fingerprint_sha256;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  std::string child_branch_receipt_sha256;
  std::string program_branch_receipt_sha256;
};

struct AiResearchProgramReviewReceipt {
  std::string status;  // "not_nominated" or "predeclared_measured_branch"
  std::optional<std::string> design_id;
  std::optional<std::string> branch_key;
  std::optional<std::string> program_branch_key;
  bool locked_before_first_proof = false;
  std::uint64_t compared_branches = 0;
  bool ranked_by_performance = false;
  bool holdout_used_for_selection = false;
};

// The record whose fingerprint is the report's inputContractFingerprintSha256.
// Built and hashed during compile only.
struct AiResearchProgramInputContract {
  std::string schema;
  std::string research_program_id;
  std::string objective_fingerprint_sha256;
  AiResearchProgramCompletenessAttestation completeness_attestation;
  std::uint64_t minimum_pair_overlap = 0;
  std::optional<AiResearchProgramReviewNomination> review_nomination;
  bool holdout_used_for_program_selection = false;
  std::string dataset_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  std::vector<AiResearchProgramDesignReceipt> designs;
  std::string global_trial_register_input_fingerprint_sha256;
};

// The program register, 31 fields.
struct AiResearchProgramRegisterReport {
  std::string schema;
  std::string engine;
  std::string status;
  std::string method;
  std::string research_program_id;
  std::string objective_fingerprint_sha256;
  AiResearchProgramCompletenessAttestation completeness_attestation;
  std::string dataset_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  std::uint64_t design_count = 0;
  std::uint64_t raw_branch_attempt_count = 0;
  std::uint64_t unique_execution_trial_count = 0;
  std::uint64_t measured_execution_trial_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::uint64_t minimum_pair_overlap = 0;
  std::vector<AiResearchProgramDesignReceipt> designs;   // by designId
  std::vector<AiResearchProgramBranchReceipt> branches;  // by designId, then branchKey
  AiResearchProgramReviewReceipt review;
  AiSearchTrialRegisterReport global_trial_register;
  std::string input_contract_fingerprint_sha256;
  std::string design_registry_fingerprint_sha256;
  std::string branch_registry_fingerprint_sha256;
  std::string measured_branch_matrix_fingerprint_sha256;
  bool training_only = false;
  bool holdout_used_for_program_selection = false;
  bool cross_design_performance_ranking_allowed = false;
  bool external_actions_allowed = false;
  std::string selection_use;
  std::string assumption;
  std::string limitation;
  std::string receipt_fingerprint_sha256;
};

// The outcome of verifying a program register by compiling it again, 29
// fields. The ten side-effect flags are always false.
struct AiResearchProgramRegisterVerificationReceipt {
  std::string schema;
  std::string engine;
  std::string status;  // "verified" or "identity_mismatch"
  bool verified = false;
  bool accounting_safe_to_read = false;
  bool global_effective_trial_estimate_safe_to_use = false;
  std::string expected_report_receipt_sha256;
  std::string expected_report_body_fingerprint_sha256;
  bool expected_report_receipt_matches_body = false;
  std::string recomputed_report_receipt_sha256;
  std::string expected_input_contract_fingerprint_sha256;
  std::string recomputed_input_contract_fingerprint_sha256;
  std::string expected_design_registry_fingerprint_sha256;
  std::string recomputed_design_registry_fingerprint_sha256;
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
// Identity rules. Each returns the normalized value or the Parse error
// "AI research program {label} must ..." of the first check it fails.

// The trimmed text, `minimum` to `maximum` bytes of [A-Za-z0-9-./:_], case kept.
EngineResult<std::string> check_program_identity_text(std::string_view text, std::string_view label,
                                                      std::size_t minimum, std::size_t maximum);

// "ARP-" plus 16 hexadecimal digits after trimming; returned upper-cased.
EngineResult<std::string> check_research_program_id(std::string_view text);

// "ANR-" plus 16 hexadecimal digits after trimming; returned upper-cased.
EngineResult<std::string> check_design_id(std::string_view text);

// 64 hexadecimal digits of either case after trimming; returned lower-cased.
EngineResult<std::string> check_program_sha256(std::string_view text, std::string_view label);

// The nomination with its Design ID upper-cased and its branch key trimmed
// (1 to 128 identity bytes); the Design ID is checked first.
EngineResult<AiResearchProgramReviewNomination> check_review_nomination(
    const AiResearchProgramReviewNomination& nomination);

// `prefix` + "-" + the first 24 digits, upper-cased, of sha256_hex of
// design_id + ":" + branch_text. Neither text is trimmed or case-changed here.
std::string derive_program_branch_identity(std::string_view design_id, std::string_view branch_text,
                                           std::string_view prefix);

// Child branchId -> programBranchId ("PBR") for the branches of one child
// register, under the normalized Design ID.
std::unordered_map<std::string, std::string> map_program_branch_ids(
    std::string_view design_id, const std::vector<AiSearchTrialBranchReceipt>& branches);

// The programBranchId of the child branch's parent, looked up in the map of
// its own Design; fails with "Child branch {branchKey} references an unknown
// parent." Requires `branch.parent_branch_id` to be present.
EngineResult<std::string> resolve_parent_program_branch(
    const std::unordered_map<std::string, std::string>& program_branch_ids,
    const AiSearchTrialBranchReceipt& branch);

// ---------------------------------------------------------------------------
// Compile and verification

// Checks the Program, walks its Designs in order of their trimmed IDs,
// re-verifies each child register, builds the global trial register over all
// branches and returns the sealed report, or the first failure (the called
// trial-register routines' failures unchanged). `input` is not changed; the
// report does not depend on the order of `input.designs`. Each return series
// is written in float text once per call, however many fingerprints hold it.
EngineResult<AiResearchProgramRegisterReport> compile_ai_research_program_register(
    const AiResearchProgramRegisterInput& input);

// Compiles `input` again and compares the result with `expected`, whose own
// receipt must also match its body. A difference is reported inside the sealed
// receipt ("identity_mismatch"); only a failing compile is an error, returned
// unchanged.
EngineResult<AiResearchProgramRegisterVerificationReceipt> verify_ai_research_program_register(
    const AiResearchProgramRegisterInput& input, const AiResearchProgramRegisterReport& expected);

// Field-by-field equality: texts byte for byte, lists in order (never
// reordered), optionals both absent or both equal, the global register by
// trial_register_reports_equal.
bool program_register_reports_equal(const AiResearchProgramRegisterReport& a,
                                    const AiResearchProgramRegisterReport& b);
bool program_register_verifications_equal(const AiResearchProgramRegisterVerificationReceipt& a,
                                          const AiResearchProgramRegisterVerificationReceipt& b);
bool program_design_receipts_equal(const std::vector<AiResearchProgramDesignReceipt>& a,
                                   const std::vector<AiResearchProgramDesignReceipt>& b);
bool program_branch_receipts_equal(const std::vector<AiResearchProgramBranchReceipt>& a,
                                   const std::vector<AiResearchProgramBranchReceipt>& b);
bool program_review_receipts_equal(const AiResearchProgramReviewReceipt& a,
                                   const AiResearchProgramReviewReceipt& b);

// An independent copy of a nomination's designId and branchKey, for putting a
// stored nomination into a register input.
AiResearchProgramReviewNomination clone_review_nomination(
    const AiResearchProgramReviewNomination& nomination);

// ---------------------------------------------------------------------------
// Record-order writers (canonical JSON, declared key order, every key written)

void write_program_completeness_attestation(
    JsonWriter& writer, const AiResearchProgramCompletenessAttestation& attestation);
void write_program_review_nomination(JsonWriter& writer,
                                     const AiResearchProgramReviewNomination& nomination);
void write_program_design_receipt(JsonWriter& writer,
                                  const AiResearchProgramDesignReceipt& receipt);
void write_program_branch_receipt(JsonWriter& writer,
                                  const AiResearchProgramBranchReceipt& receipt);
void write_program_review_receipt(JsonWriter& writer,
                                  const AiResearchProgramReviewReceipt& receipt);
void write_program_input_contract(JsonWriter& writer,
                                  const AiResearchProgramInputContract& contract);
void serialize_program_register_report(JsonWriter& writer,
                                       const AiResearchProgramRegisterReport& report);
void encode_program_register_verification_receipt(
    JsonWriter& writer, const AiResearchProgramRegisterVerificationReceipt& receipt);

// ---------------------------------------------------------------------------
// Fingerprints (sha256_hex of the record-order text)

// The JSON array of the receipts, in list order.
std::string hash_program_design_registry(
    const std::vector<AiResearchProgramDesignReceipt>& designs);
std::string hash_program_branch_registry(
    const std::vector<AiResearchProgramBranchReceipt>& branches);
std::string hash_program_input_contract(const AiResearchProgramInputContract& contract);

// The whole report exactly as it is, its own receipt field included (a caller
// checking the seal empties that field first).
std::string hash_program_register_body(const AiResearchProgramRegisterReport& report);

// Fills receiptFingerprintSha256 with the body fingerprint of the report taken
// while that field holds "".
AiResearchProgramRegisterReport seal_program_register_receipt(
    AiResearchProgramRegisterReport report);

// ---------------------------------------------------------------------------
// Value forms (keys in byte order; the same content as the record-order text)

JsonValue program_completeness_attestation_to_value(
    const AiResearchProgramCompletenessAttestation& attestation);
JsonValue program_design_receipt_to_value(const AiResearchProgramDesignReceipt& receipt);
JsonValue program_branch_receipt_to_value(const AiResearchProgramBranchReceipt& receipt);
JsonValue program_review_receipt_to_value(const AiResearchProgramReviewReceipt& receipt);
JsonValue program_register_report_to_value(const AiResearchProgramRegisterReport& report);
JsonValue program_register_verification_to_value(
    const AiResearchProgramRegisterVerificationReceipt& receipt);

// ---------------------------------------------------------------------------
// Reading (the strict record rule of the JSON reader)
//
// The report, the verification receipt and the records nested in the report
// come back inside requests and are read by these readers. Each record is read
// from an object of exactly its keys (any order, keys matched by their decoded
// bytes) or from a list of all its values in record order; only the review
// receipt's designId, branchKey and programBranchKey and the branch receipt's
// parentProgramBranchId may be null, or left out of the object form.
// Undeclared keys are rejected everywhere except inside the global register's
// nested effective-trial report, whose reader skips them; the side-effect key
// is spelled `opensTradingview`. Counts name the type word "usize". Reading
// tests form and type only: every text, count, flag and list is kept exactly
// as written. Each reader starts in front of a value (whitespace may come
// first) and ends just after it, or fails with one positioned JsonReadError.

// The 31-key report ("struct AiResearchProgramRegisterReport"); the global
// register is read by read_trial_register_report.
JsonReadResult<AiResearchProgramRegisterReport> read_program_register_report(JsonReader& reader);

// The 29-key verification receipt ("struct
// AiResearchProgramRegisterVerificationReceipt").
JsonReadResult<AiResearchProgramRegisterVerificationReceipt>
read_program_register_verification_receipt(JsonReader& reader);
// The position (0 to 28) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_program_register_verification_receipt_field(std::string_view key);

// The 8-key review receipt ("struct AiResearchProgramReviewReceipt").
JsonReadResult<AiResearchProgramReviewReceipt> read_program_review_receipt(JsonReader& reader);
// The position (0 to 7) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_program_review_receipt_field(std::string_view key);

// The 3-key attestation ("struct AiResearchProgramCompletenessAttestation");
// attestedBy is read by read_ai_search_actor.
JsonReadResult<AiResearchProgramCompletenessAttestation> read_program_completeness_attestation(
    JsonReader& reader);

// The 12-key Design receipt ("struct AiResearchProgramDesignReceipt").
JsonReadResult<AiResearchProgramDesignReceipt> read_program_design_receipt(JsonReader& reader);
// The position (0 to 11) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_program_design_receipt_field(std::string_view key);

// The 12-key branch receipt ("struct AiResearchProgramBranchReceipt");
// disposition is read by read_ai_search_branch_disposition.
JsonReadResult<AiResearchProgramBranchReceipt> read_program_branch_receipt(JsonReader& reader);
// The position (0 to 11) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_program_branch_receipt_field(std::string_view key);

// JSON arrays of receipts ("a sequence"), kept in the order given, repeats
// included; no bound on their length.
JsonReadResult<std::vector<AiResearchProgramDesignReceipt>> read_program_design_receipts(
    JsonReader& reader);
JsonReadResult<std::vector<AiResearchProgramBranchReceipt>> read_program_branch_receipts(
    JsonReader& reader);

}  // namespace quorvane
