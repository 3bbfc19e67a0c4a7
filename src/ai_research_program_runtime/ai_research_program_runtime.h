// The locked research program runtime: reads the Program authority store and
// compiles, verifies and archives locked research Programs over a data folder,
// and writes and reads the records it answers with.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai_research_program/ai_research_program.h"
#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"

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

// ---------------------------------------------------------------------------
// Records: the register receipt of one Program, its verification receipt, the
// archive of every stored Program and the archive verification receipt.
//
// Each record has one writer on the JsonWriter interface that writes every key
// in declared order (absent optionals as null); its value form is the JSON
// value of that writer, whose objects keep their keys in byte order. Records
// are sealed in sorted key order: the record's own fingerprint key holds ""
// while sorted_key_fingerprint is taken of its value form, nested engine
// records included. Writing and fingerprinting cannot fail.
//
// The fifth side-effect flag of these records is spelled `opensTradingView`,
// while the engine records nested in a register receipt spell theirs
// `opensTradingview`; each reader refuses the other spelling as an unknown key
// at its own level.

inline constexpr std::string_view kLockedProgramRegisterReceiptSchema =
    "quorvane.locked_ai_research_program_register_receipt.v1";
inline constexpr std::string_view kLockedProgramVerificationReceiptSchema =
    "quorvane.locked_ai_research_program_register_verification.v1";
inline constexpr std::string_view kLockedProgramArchiveSchema =
    "quorvane.locked_ai_research_program_archive.v1";
inline constexpr std::string_view kLockedProgramArchiveEntrySchema =
    "quorvane.locked_ai_research_program_archive_entry.v1";
inline constexpr std::string_view kLockedProgramArchiveVerificationSchema =
    "quorvane.locked_ai_research_program_archive_verification.v1";

// The engine of the register receipt and of the archive.
inline constexpr std::string_view kLockedProgramCompilerEngine =
    "vesk_locked_ai_research_program_authority_compiler_v1";
inline constexpr std::string_view kLockedProgramVerificationEngine =
    "vesk_recompute_locked_ai_research_program_authority_compiler_v1";
inline constexpr std::string_view kLockedProgramArchiveVerificationEngine =
    "vesk_recompute_locked_ai_research_program_archive_v1";

inline constexpr std::string_view kLockedProgramReceiptStatement =
    "The compiler loaded one immutable Program authority, verified every current child Design "
    "and terminal lineage, reconstructed each training-only child register from Run-bound Vesk "
    "traces, and recomputed one global multi-Design trial register.";
inline constexpr std::string_view kLockedProgramReceiptLimitation =
    "This receipt audits only the predeclared training search universe. It does not rank Designs "
    "by performance, open holdout data, authorize export or publication, predict future returns, "
    "or place trades.";

// The blockedReason of every blocked archive entry.
inline constexpr std::string_view kLockedProgramBlockedReason =
    "Program evidence is incomplete or inconsistent. Accounting and metrics are blocked.";

// The ten side-effect flags that every record of this runtime carries inline,
// in this order.
struct LockedProgramSideEffects {
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  bool writes_clipboard = false;
  bool opens_trading_view = false;
  bool publishes_report = false;
  bool places_orders = false;
  bool uses_network = false;
  bool reads_input_files = false;
  bool writes_files = false;

  friend bool operator==(const LockedProgramSideEffects&,
                         const LockedProgramSideEffects&) = default;
};

// The flags of every record this runtime builds: it reads input files and does
// nothing else.
inline constexpr LockedProgramSideEffects kLockedProgramSideEffects{
    .reads_input_files = true,
};

// The identities and receipt fingerprints of one child Design, nine texts.
struct LockedAiResearchProgramChildReceipt {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string design_locked_at;
  std::string lineage_recorded_at;
  std::string lineage_receipt_id;
  std::string lineage_record_fingerprint_sha256;
  std::string child_register_receipt_sha256;
  std::string child_trial_register_receipt_sha256;
  std::string child_verification_receipt_sha256;

  friend bool operator==(const LockedAiResearchProgramChildReceipt&,
                         const LockedAiResearchProgramChildReceipt&) = default;
};

// The register receipt of one Program, 29 keys (the side-effect flags are
// keys 17 to 26).
struct LockedAiResearchProgramRegisterReceipt {
  std::string schema;
  std::string engine;
  std::string status;
  std::string research_program_id;
  std::string program_fingerprint_sha256;
  std::string authority_record_fingerprint_sha256;
  std::string design_store_fingerprint_sha256_at_lock;
  std::string lineage_store_fingerprint_sha256_at_lock;
  std::string locked_at;
  std::string objective_fingerprint_sha256;
  bool authority_verified = false;
  bool temporal_predeclaration_verified = false;
  bool child_registers_verified = false;
  std::vector<LockedAiResearchProgramChildReceipt> child_receipts;
  AiResearchProgramRegisterReport program_register;
  AiResearchProgramRegisterVerificationReceipt program_register_verification;
  LockedProgramSideEffects side_effects;
  std::string statement;
  std::string limitation;
  std::string receipt_fingerprint_sha256;
};

// The outcome of verifying a register receipt by compiling its Program again,
// 23 keys (the side-effect flags are keys 13 to 22). Written only.
struct LockedAiResearchProgramVerificationReceipt {
  std::string schema;
  std::string engine;
  std::string status;  // "verified" or "identity_mismatch"
  bool verified = false;
  bool accounting_safe_to_read = false;
  std::string research_program_id;
  std::string expected_receipt_fingerprint_sha256;
  std::string recomputed_receipt_fingerprint_sha256;
  std::string expected_program_register_receipt_sha256;
  std::string recomputed_program_register_receipt_sha256;
  std::string expected_authority_record_fingerprint_sha256;
  std::string recomputed_authority_record_fingerprint_sha256;
  LockedProgramSideEffects side_effects;
  std::string receipt_fingerprint_sha256;
};

// One stored Program in the archive, 10 keys: a verified entry carries the
// Program's register receipt, a blocked one a reason instead.
struct LockedAiResearchProgramArchiveEntry {
  std::string schema;
  std::string status;
  std::string identity_status;  // "verified" or "blocked"
  bool accounting_safe_to_read = false;
  std::string research_program_id;
  std::string program_fingerprint_sha256;
  std::string locked_at;
  std::optional<LockedAiResearchProgramRegisterReceipt> receipt;
  std::optional<std::string> blocked_reason;
  std::string entry_fingerprint_sha256;
};

// Every stored Program with the outcome of compiling it, 23 keys (the
// side-effect flags are keys 13 to 22).
struct LockedAiResearchProgramArchive {
  std::string schema;
  std::string engine;
  std::string status;  // "empty", "verified" or "blocked"
  std::uint64_t program_count = 0;
  std::uint64_t verified_program_count = 0;
  std::uint64_t blocked_program_count = 0;
  std::vector<LockedAiResearchProgramArchiveEntry> programs;
  bool read_only = false;
  bool training_only = false;
  bool metrics_blocked_when_identity_is_unverified = false;
  bool holdout_selection_allowed = false;
  bool cross_design_performance_ranking_allowed = false;
  LockedProgramSideEffects side_effects;
  std::string archive_fingerprint_sha256;
};

// The outcome of checking an archive handed back against its own fingerprint
// and against the archive rebuilt now, 25 keys (the side-effect flags are keys
// 15 to 24). Written only.
struct LockedAiResearchProgramArchiveVerificationReceipt {
  std::string schema;
  std::string engine;
  std::string status;  // "verified" or "identity_mismatch"
  bool verified = false;
  bool safe_to_render_redacted_archive = false;
  std::string expected_archive_fingerprint_sha256;
  std::string recomputed_expected_archive_fingerprint_sha256;
  std::string current_archive_fingerprint_sha256;
  bool expected_archive_fingerprint_matches_body = false;
  bool archive_matches_current_store = false;
  std::string archive_status;
  std::uint64_t program_count = 0;
  std::uint64_t verified_program_count = 0;
  std::uint64_t blocked_program_count = 0;
  LockedProgramSideEffects side_effects;
  std::string receipt_fingerprint_sha256;
};

// Writers (declared key order, every key written; the nested engine records by
// their own writers).

// The ten flags as members of the object being written, `opensTradingView`
// fifth.
void write_locked_program_side_effects(JsonWriter& writer, const LockedProgramSideEffects& flags);
void write_locked_program_child_receipt(JsonWriter& writer,
                                        const LockedAiResearchProgramChildReceipt& receipt);
void write_locked_program_register_receipt(JsonWriter& writer,
                                           const LockedAiResearchProgramRegisterReceipt& receipt);
void write_locked_program_verification_receipt(
    JsonWriter& writer, const LockedAiResearchProgramVerificationReceipt& receipt);
// A blocked entry's absent receipt and a verified entry's absent reason are
// written as null.
void write_locked_program_archive_entry(JsonWriter& writer,
                                        const LockedAiResearchProgramArchiveEntry& entry);
void write_locked_program_archive(JsonWriter& writer,
                                  const LockedAiResearchProgramArchive& archive);
void write_locked_program_archive_verification(
    JsonWriter& writer, const LockedAiResearchProgramArchiveVerificationReceipt& receipt);

// Value forms: the JSON value of each writer, keys in byte order at every
// depth. These are what responses carry and what fingerprints are taken of.
JsonValue locked_program_child_receipt_to_value(const LockedAiResearchProgramChildReceipt& receipt);
JsonValue locked_program_register_receipt_to_value(
    const LockedAiResearchProgramRegisterReceipt& receipt);
JsonValue locked_program_verification_receipt_to_value(
    const LockedAiResearchProgramVerificationReceipt& receipt);
JsonValue locked_program_archive_entry_to_value(const LockedAiResearchProgramArchiveEntry& entry);
JsonValue locked_program_archive_to_value(const LockedAiResearchProgramArchive& archive);
JsonValue locked_program_archive_verification_to_value(
    const LockedAiResearchProgramArchiveVerificationReceipt& receipt);

// The receipt fingerprint: sorted_key_fingerprint of the receipt's value form
// with receiptFingerprintSha256 holding "", whatever the receipt holds there.
std::string fingerprint_locked_program_receipt(
    const LockedAiResearchProgramRegisterReceipt& receipt);

// The archive fingerprint, in the same way: the archive's every entry with its
// own fingerprint, and every receipt whole, with archiveFingerprintSha256
// holding "", whatever the archive holds there.
std::string fingerprint_locked_program_archive(const LockedAiResearchProgramArchive& archive);

// Readers (the strict record rule of the JSON reader). Each record is read
// from an object of exactly its keys (any order, keys matched by their decoded
// bytes) or from a list of all its values in declared order; only an archive
// entry's receipt and blockedReason may be null, or left out of the object
// form. Nested program register records are read by the engine's readers.
// Reading tests form and type only: texts, flags, counts and lists are kept
// exactly as written. Each reader starts in front of a value (whitespace may
// come first) and ends just after it, or fails with one positioned
// JsonReadError.

// The 29-key register receipt ("struct LockedAiResearchProgramRegisterReceipt").
JsonReadResult<LockedAiResearchProgramRegisterReceipt> read_locked_program_register_receipt(
    JsonReader& reader);
// null gives nothing; anything else is read as a register receipt.
JsonReadResult<std::optional<LockedAiResearchProgramRegisterReceipt>>
read_optional_locked_program_register_receipt(JsonReader& reader);
// The 9-key child receipt ("struct LockedAiResearchProgramChildReceipt").
JsonReadResult<LockedAiResearchProgramChildReceipt> read_locked_program_child_receipt(
    JsonReader& reader);

// The 23-key archive ("struct LockedAiResearchProgramArchive"); its counts
// name the type word "u64".
JsonReadResult<LockedAiResearchProgramArchive> read_locked_program_archive(JsonReader& reader);
// null gives nothing; anything else is read as an archive.
JsonReadResult<std::optional<LockedAiResearchProgramArchive>> read_optional_locked_program_archive(
    JsonReader& reader);
// A JSON array of entries ("a sequence") of any length, kept in order.
JsonReadResult<std::vector<LockedAiResearchProgramArchiveEntry>>
read_locked_program_archive_entries(JsonReader& reader);
// The 10-key entry ("struct LockedAiResearchProgramArchiveEntry").
JsonReadResult<LockedAiResearchProgramArchiveEntry> read_locked_program_archive_entry(
    JsonReader& reader);

// ---------------------------------------------------------------------------
// RFC 3339 date-times

// An instant: whole seconds since 1970-01-01T00:00:00Z and the nanoseconds
// after them. A leap second (second 60) counts as second 59 with a billion
// nanoseconds added, so it sorts after :59.999999999 and before the next
// minute. Instants order as the pairs do.
struct Rfc3339Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // 0 to 1,999,999,999

  friend auto operator<=>(const Rfc3339Instant&, const Rfc3339Instant&) = default;
};

// Reads exactly "YYYY-MM-DD", then "T", "t" or one space, "hh:mm:ss" (hour
// 00-23, minute 00-59, second 00-60), optionally "." and one or more digits,
// then "Z", "z" or an offset: "+", "-" or U+2212 MINUS SIGN, "hh:mm" (hour
// 00-23, minute 00-59). The date must exist in the proleptic Gregorian
// calendar; nothing may follow. Fraction digits after the ninth are dropped.
// Gives the instant with the offset applied, or nothing for any other text.
std::optional<Rfc3339Instant> parse_rfc3339_date_time(std::string_view text);

// ---------------------------------------------------------------------------
// The Program authority store
//
// The one file that holds every locked research Program of a data folder.
// Each record seals one Program: its objective, actor and attestation, its
// minimum pair overlap, its one to eight locked Designs with their branches,
// its accounting, the design and global branch registries, an optional review
// nomination, a fixed policy and the Program fingerprint; the record adds the
// lock time, the native stores' fingerprints at lock time and its own
// fingerprint. Every fingerprint is the sorted_key_fingerprint of stored JSON.

inline constexpr std::string_view kProgramAuthorityStoreFileName =
    "ai-research-program-authority-v1-store.json";
inline constexpr std::string_view kProgramAuthorityStoreSchema =
    "quorvane.ai_research_program_authority_store.v1";
inline constexpr std::string_view kProgramAuthorityRecordSchema =
    "quorvane.ai_research_program_authority_record.v1";
inline constexpr std::string_view kProgramAuthoritySchema =
    "quorvane.ai_research_program_authority.v1";

// The most records a Program store holds.
inline constexpr std::size_t kProgramStoreRecordMax = 128;
// The most Designs a Program holds, and the most branches of all its Designs
// together (also the most of one Design).
inline constexpr std::size_t kProgramDesignMax = 8;
inline constexpr std::size_t kProgramBranchMax = 32;
// The bounds of a Program objective, in UTF-8 bytes.
inline constexpr std::size_t kProgramObjectiveMinBytes = 12;
inline constexpr std::size_t kProgramObjectiveMaxBytes = 500;
// The bounds of a Program's minimum pair overlap.
inline constexpr std::uint64_t kProgramMinimumPairOverlapMin = 3;
inline constexpr std::uint64_t kProgramMinimumPairOverlapMax = 10'000;

// The keys of each stored object. Each list is the object's whole key set;
// where a fingerprint covers all keys but some, those come last.

// The record fingerprint covers the first seven.
inline constexpr std::string_view kProgramAuthorityRecordKeys[] = {
    "schema",
    "researchProgramId",
    "programFingerprintSha256",
    "lockedAt",
    "designStoreFingerprintSha256AtLock",
    "lineageStoreFingerprintSha256AtLock",
    "program",
    "recordFingerprintSha256",
};
inline constexpr std::size_t kProgramAuthorityRecordFingerprintKeyCount = 7;

// The Program fingerprint covers the first eighteen.
inline constexpr std::string_view kProgramAuthorityKeys[] = {
    "schema",
    "objective",
    "objectiveFingerprintSha256",
    "actor",
    "completenessAttestation",
    "minimumPairOverlap",
    "reviewNomination",
    "holdoutUsedForProgramSelection",
    "datasetFingerprintSha256",
    "proofContractFingerprintSha256",
    "designCount",
    "rawBranchAttemptCount",
    "measuredBranchCount",
    "prunedBeforeBacktestCount",
    "designRegistryFingerprintSha256",
    "globalBranchRegistryFingerprintSha256",
    "designs",
    "policy",
    "researchProgramId",
    "fingerprintSha256",
};
inline constexpr std::size_t kProgramAuthorityFingerprintKeyCount = 18;

// A Design's design registry entry, and its form in the Program fingerprint,
// is the first eleven.
inline constexpr std::string_view kProgramDesignAuthorityKeys[] = {
    "designId",
    "designFingerprintSha256",
    "catalogFingerprintSha256",
    "proofProfile",
    "dataset",
    "proofContract",
    "rawBranchAttemptCount",
    "measuredBranchCount",
    "prunedBeforeBacktestCount",
    "branchRegistryFingerprintSha256",
    "branches",
    "designLockedAt",
};
inline constexpr std::size_t kProgramDesignRegistryKeyCount = 11;

// A branch as stored, which is its registry form.
inline constexpr std::string_view kProgramBranchAuthorityKeys[] = {
    "branchId",
    "branchKey",
    "parentBranchKey",
    "hypothesisFingerprintSha256",
    "branchFingerprintSha256",
    "executionFingerprintSha256",
    "family",
    "seed",
    "actor",
    "disposition",
};

// The policy flags in the order they are read: the first three must be true,
// the others false.
inline constexpr std::string_view kProgramPolicyKeys[] = {
    "allDesignsLockedBeforeFirstProof",
    "allBranchSetsLockedBeforeFirstProof",
    "lineagesAbsentAtLock",
    "adaptiveDesignsAllowed",
    "holdoutUsedForProgramSelection",
    "createsRun",
    "opensHoldout",
    "writesLedger",
    "exportEnabled",
    "publishEnabled",
    "tradingViewNavigationEnabled",
    "brokerActionsEnabled",
};
inline constexpr std::size_t kProgramPolicyTrueFlagCount = 3;

// The dataset of a locked Design.
struct ProgramDatasetAuthority {
  std::string dataset_id;
  std::string fingerprint_sha256;
  std::string asset;
  std::string timeframe;
  std::uint64_t bar_count = 0;
  std::string generator;

  friend bool operator==(const ProgramDatasetAuthority&, const ProgramDatasetAuthority&) = default;
};

// The proof contract of a locked Design.
struct ProgramProofContractAuthority {
  std::string schema;
  std::string fingerprint_sha256;

  friend bool operator==(const ProgramProofContractAuthority&,
                         const ProgramProofContractAuthority&) = default;
};

// One locked Design as the Program holds it, fields in record order. Its
// counts are the ones counted from its branches, which equal the stored ones.
struct ProgramDesignAuthority {
  std::string design_id;  // "ANR-" and 16 digits 0-9 or A-F
  std::string design_fingerprint_sha256;
  std::string design_locked_at;  // the RFC 3339 text as stored
  std::string catalog_fingerprint_sha256;
  std::string proof_profile;  // "native_deep_v2" or "quick"
  ProgramDatasetAuthority dataset;
  ProgramProofContractAuthority proof_contract;
  std::uint64_t raw_branch_attempt_count = 0;
  std::uint64_t measured_branch_count = 0;  // at least 1
  std::uint64_t pruned_before_backtest_count = 0;
  std::string branch_registry_fingerprint_sha256;
  std::vector<ProgramBranchAuthority> branches;  // ascending branchKey
};

// One locked Program. The values that its checks fix (schema, attestation,
// holdout flag, policy) or that equal values kept here (design count,
// registry fingerprints) are not kept.
struct ProgramAuthority {
  std::string research_program_id;  // "ARP-" and 16 digits 0-9 or A-F
  std::string objective;
  std::string objective_fingerprint_sha256;
  AiSearchActor actor = AiSearchActor::Agent;
  std::uint64_t minimum_pair_overlap = 0;
  // Names a measured branch of one of the Designs.
  std::optional<AiResearchProgramReviewNomination> review_nomination;
  std::string dataset_fingerprint_sha256;
  std::string proof_contract_fingerprint_sha256;
  std::uint64_t raw_branch_attempt_count = 0;
  std::uint64_t measured_branch_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::string fingerprint_sha256;
  std::vector<ProgramDesignAuthority> designs;  // ascending designId
};

// One validated record of the Program store.
struct ProgramAuthorityRecord {
  std::string research_program_id;
  std::string program_fingerprint_sha256;
  std::string locked_at;  // the RFC 3339 text as stored
  std::string design_store_fingerprint_sha256_at_lock;
  std::string lineage_store_fingerprint_sha256_at_lock;
  std::string record_fingerprint_sha256;
  ProgramAuthority program;
};

// Every record of the Program store, validated, in stored order, which is
// ascending researchProgramId order.
struct ProgramAuthorityStore {
  std::vector<ProgramAuthorityRecord> records;
};

// Succeeds for exactly 20 bytes: "ARP-" and 16 digits 0-9 or A-F; otherwise
// "AI research Program ID is invalid.".
RuntimeResult<void> check_program_authority_id(std::string_view id);

// Validates one stored Design of a Program: its key sets, Design ID, lock
// time, branch count, every branch (then their order and uniqueness), the
// parents, the branch registry fingerprint, the counts, the proof profile and
// the remaining fingerprints and dataset and proof contract fields, in that
// order. A branch naming its own key, or a parent cycle, passes here.
RuntimeResult<ProgramDesignAuthority> validate_program_design_authority(const JsonValue& design);

// Validates one stored record and its Program in a fixed order: the key sets
// and schemas, the Program ID's form, objective, actor, attestation, overlap,
// holdout flag and fingerprints; every Design (then their order, their dataset
// and proof contract, and executable branches unique across the Program); the
// accounting, both registry fingerprints, the review nomination, the policy,
// the Program fingerprint and ID; last the record's lock time, its copies of
// the Program's identities, its own fingerprint and the form of the two
// fingerprints at lock time.
RuntimeResult<ProgramAuthorityRecord> validate_program_authority_record(const JsonValue& record);

// Reads "ai-research-program-authority-v1-store.json" in `data_folder`: a
// missing file, or a missing data folder, is a store without records.
// Anything but a regular file of at most kStoredFileByteLimit bytes (links
// followed) is refused ("AI research Program authority store is missing or
// exceeds its bound."). Then the sensitive-key walk, the store's key set,
// schema, version, record bound and fingerprint, and every record in stored
// order, each validated whole before its researchProgramId order is checked.
RuntimeResult<ProgramAuthorityStore> load_program_authority_store(
    const std::string& data_folder, const FileSystem& fs = real_file_system());

// ---------------------------------------------------------------------------
// The operations: compile, verify, archive and verify_archive
//
// Each reads the data folder afresh, through `fs`, and never writes to it;
// nothing is cached between or within calls. A failure is one text, passed up
// unchanged from the check that found it.

// Compiles the Program `research_program_id` (taken as given: no trimming or
// case change) into its sealed register receipt. The ID's form is checked
// before the store is read; then the whole store is loaded and the record
// found. Each Design is compiled from the native stores in stored order and
// held to the Program's locked authority: its view field by field and its lock
// text, then the time order (Design lock <= Program lock < lineage record, as
// instants), then its register's identities and flags. The program register
// is compiled and verified by the engine (engine failures as their display
// text) and held to the authority once more. The child receipts are listed in
// designId byte order; the register input keeps the stored order.
RuntimeResult<LockedAiResearchProgramRegisterReceipt> compile_locked_ai_research_program(
    const std::string& data_folder, const std::string& research_program_id,
    const FileSystem& fs = real_file_system());

// Compiles the Program that `expected` names again and compares the two
// receipts in every field (locked_program_receipts_equal). A failing compile
// is the failure; a difference is reported in the sealed verification receipt
// ("identity_mismatch", verified and accountingSafeToRead false).
RuntimeResult<LockedAiResearchProgramVerificationReceipt> verify_locked_ai_research_program(
    const std::string& data_folder, const LockedAiResearchProgramRegisterReceipt& expected,
    const FileSystem& fs = real_file_system());

// Compiles every Program of the store, in store order, into one sealed
// archive. A missing store (or data folder) gives the "empty" archive. A
// Program whose compile fails, or whose receipt is not verified in all five
// of its flags, becomes a blocked entry: its failure is dropped, its identity
// fields come from the authority record, and it carries the fixed blocked
// reason instead of a receipt. Only a store failure fails the operation.
RuntimeResult<LockedAiResearchProgramArchive> archive_locked_ai_research_programs(
    const std::string& data_folder, const FileSystem& fs = real_file_system());

// Rebuilds the archive from the data folder (its failure is the failure), then
// judges `expected` against its own fingerprint and against the rebuilt
// archive in every field. The sealed receipt is "verified" only when both
// hold; its status and counts are those of `expected`.
RuntimeResult<LockedAiResearchProgramArchiveVerificationReceipt>
verify_locked_ai_research_program_archive(const std::string& data_folder,
                                          const LockedAiResearchProgramArchive& expected,
                                          const FileSystem& fs = real_file_system());

// Equalities of the comparisons above: every field, texts byte for byte,
// lists position by position, the nested program register records by the
// engine's equalities (floats as numbers, so -0 equals 0), an entry's receipt
// and blocked reason both absent or both present and equal.
bool locked_program_child_receipts_equal(const std::vector<LockedAiResearchProgramChildReceipt>& a,
                                         const std::vector<LockedAiResearchProgramChildReceipt>& b);
bool locked_program_receipts_equal(const LockedAiResearchProgramRegisterReceipt& a,
                                   const LockedAiResearchProgramRegisterReceipt& b);
bool archive_entries_equal(const std::vector<LockedAiResearchProgramArchiveEntry>& a,
                           const std::vector<LockedAiResearchProgramArchiveEntry>& b);

}  // namespace quorvane
