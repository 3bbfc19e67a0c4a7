// Builds the files of a data folder from plain descriptions, for tests,
// benchmarks and the make-data-folder tool: every fingerprint and
// content-addressed ID is computed here, so a description only holds the free
// values. The native stores are built as JsonValue trees, sealed with
// sorted_key_fingerprint, and written as their compact canonical text; the
// training traces and evidence stores are sealed and written by the engine's
// own fingerprints and writers. description-format.md beside this file fixes
// every derived value and the description file format.
//
// A test that needs a fault either describes it (a free value that breaks a
// rule, sealed correctly around it) or edits the sealed tree and reseals the
// levels above the edit, so that the check it aims at is the first to fail.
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
#include <variant>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_trials/ai_search_trials.h"
#include "canonical_json/canonical_json.h"
#include "research_evidence/research_evidence.h"
#include "research_evidence_store/testing/research_evidence_store_testing.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Native design store

// One declared branch of a Design. Its state follows from the disposition.
struct NativeBranchDescription {
  std::string branch_key;
  std::optional<std::string> parent_branch_key;  // null when unset
  std::string family;
  std::uint64_t seed = 0;
  std::string hypothesis;
  std::string falsifier;
  AiSearchActor actor = AiSearchActor::Agent;
  AiSearchBranchDisposition disposition = AiSearchBranchDisposition::Measure;
  std::optional<std::string> prune_reason;  // null when unset
  std::optional<std::string> prune_evidence;
};

struct NativeDatasetDescription {
  std::string dataset_id;
  std::string fingerprint_sha256;
  std::string asset;
  std::string timeframe;
  std::uint64_t bar_count = 0;
  std::string generator;
};

struct NativeProofContractDescription {
  std::string schema;
  std::string status = "bound";
  std::string source_kind = "native";
  bool execution_ready = true;
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  std::string proof_contract_fingerprint_sha256;
  NativeDatasetDescription dataset;
  bool holdout_sealed_until_selection = true;
  std::optional<bool> holdout_used_for_selection;  // the key is left out when unset
};

// The thirteen policy flags, set to the values a valid Design holds.
struct NativeDesignPolicy {
  bool design_only = true;
  bool all_branches_locked_before_first_proof = true;
  bool pruned_branches_cannot_be_executed = true;
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  bool post_holdout_review_branch_selection_allowed = false;
  bool holdout_used_for_selection = false;
  bool adaptive_retuning_from_holdout = false;
  bool export_enabled = false;
  bool publish_enabled = false;
  bool trading_view_navigation_enabled = false;
  bool broker_actions_enabled = false;
};

struct NativeTrialAccounting {
  std::uint64_t raw_trial_count = 0;
  std::uint64_t planned_measurement_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
};

// One locked Design and its record.
struct NativeDesignDescription {
  JsonValue objective;
  AiSearchActor actor = AiSearchActor::Agent;
  std::string asset;
  std::string timeframe;
  JsonValue selection_rule;
  bool all_considered_branches_declared = true;
  AiSearchActor attested_by = AiSearchActor::Agent;
  std::string catalog_fingerprint_sha256;
  NativeProofContractDescription proof_contract;
  JsonValue budget;
  // Counted from the branches when unset.
  std::optional<NativeTrialAccounting> trial_accounting;
  std::vector<NativeBranchDescription> branches;
  JsonValue research_mission;
  NativeDesignPolicy policy;
  std::optional<std::string> proof_profile;  // the key is left out when unset
  std::string created_at;                    // also the record's lockedAt
};

// A valid Design of two branches: "a-root", measured, and "b-child", pruned
// before backtest, whose parent is "a-root". It is the Design of the golden
// design store.
NativeDesignDescription default_native_design_description();

// A sealed branch: its stored object, its identities and its registry object.
struct SealedNativeBranch {
  JsonValue value;
  std::string hypothesis_fingerprint_sha256;
  std::string execution_fingerprint_sha256;
  std::string branch_fingerprint_sha256;
  std::string branch_id;
  std::string hypothesis_id;
  JsonValue registry_entry;
};

// A sealed Design: its design record and the identities that a verified Design
// and its Program authority carry.
struct SealedNativeDesign {
  JsonValue record;
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string record_fingerprint_sha256;
  std::string branch_registry_fingerprint_sha256;
  std::vector<SealedNativeBranch> branches;  // in Design order
};

// The branch under a Design of `asset` and `timeframe`.
SealedNativeBranch seal_native_branch(const NativeBranchDescription& branch, std::string_view asset,
                                      std::string_view timeframe);

SealedNativeDesign seal_native_design(const NativeDesignDescription& design);

// After an edit inside a record's Design: the Design's fingerprintSha256 and
// designId from its fourteen fingerprinted keys, the record's designId and
// designFingerprintSha256 copies, and the record fingerprint. Keys that are
// missing are left out of the fingerprints.
void reseal_native_design_record(JsonValue& record);

// A sealed design store holding `records` in the order given.
JsonValue native_design_store(std::vector<JsonValue> records);

// After an edit: the store fingerprint over the store's schema, version and
// records (those of them that are present).
void reseal_native_design_store(JsonValue& store);

// Writes `store` as compact canonical text to the design store file of
// `data_folder`, creating the folder; gives the file's path or the error.
std::expected<std::string, std::string> write_native_design_store(const std::string& data_folder,
                                                                  const JsonValue& store);

// ---------------------------------------------------------------------------
// Editing sealed trees

// One step into a JSON value: an object key or an array index.
using JsonPathStep = std::variant<std::string_view, std::size_t>;

// Calls `edit` on the value at `path` inside `root`. A missing object member
// on the way is created as null; an index must exist.
void edit_json(JsonValue& root, const std::vector<JsonPathStep>& path,
               const std::function<void(JsonValue&)>& edit);

// Sets the value at `path`.
void set_json(JsonValue& root, const std::vector<JsonPathStep>& path, JsonValue value);

// Removes the member `key` from the object at `path`.
void remove_json_member(JsonValue& root, const std::vector<JsonPathStep>& path,
                        std::string_view key);

// ---------------------------------------------------------------------------
// Program authority store
//
// A Program is built over sealed design records: each of its Designs is copied
// from its record as the native design store holds it (identities, lock time,
// proof profile, dataset, proof contract, branches as registry objects), and
// the counts, registries and fingerprints are computed around them. Lock times
// are written as given; the order that a compile requires (Design lock <=
// Program lock < lineage record) is the description's to keep.

// A Program's review nomination: one branch of one of its Designs.
struct ProgramNominationDescription {
  std::string design;  // a Design name
  std::string branch_key;
};

// One locked Program over named Designs.
struct ProgramDescription {
  std::string name;  // a handle for readers of the description; written nowhere
  std::string objective;
  AiSearchActor actor = AiSearchActor::Agent;  // also the attestation's attestedBy
  std::uint64_t minimum_pair_overlap = 3;
  std::optional<ProgramNominationDescription> review_nomination;  // null when unset
  // Design names, each once, in any order: written in designId order.
  std::vector<std::string> designs;
  std::string locked_at;
  std::string design_store_fingerprint_sha256_at_lock;
  std::string lineage_store_fingerprint_sha256_at_lock;
};

// Sealed design records by Design name: the Designs that Programs name.
using DesignRecordsByName = std::map<std::string, JsonValue, std::less<>>;

// A sealed Program: its authority record and its identities.
struct SealedProgram {
  JsonValue record;
  std::string research_program_id;
  std::string fingerprint_sha256;
  std::string record_fingerprint_sha256;
};

// Seals `program` over its Designs in `designs`, where its nomination's Design
// is looked up as well. The Program's dataset and proof contract fingerprints
// are those of its first Design in designId order. Stops the process when the
// Program names no Design or one that `designs` lacks.
SealedProgram seal_program(const ProgramDescription& program, const DesignRecordsByName& designs);

// The sealed Program store of `programs`, records in researchProgramId order.
JsonValue seal_program_authority_store(std::span<const ProgramDescription> programs,
                                       const DesignRecordsByName& designs);

// A sealed Program store holding `records` in the order given.
JsonValue program_authority_store(std::vector<JsonValue> records);

// After an edit of the Designs or branches of a record's Program: each
// Design's three counts (from its branches' dispositions) and branch registry
// fingerprint (over its stored branches), then the Program's four counts and
// its design and global branch registry fingerprints. The Program's shape
// must be intact.
void reseal_program_accounting(JsonValue& record);

// After an edit inside a record: the Program fingerprint and researchProgramId
// (over the Program as it stands), the record's copies of both, and the record
// fingerprint.
void reseal_program_authority_record(JsonValue& record);

// After an edit: the store fingerprint over the store's schema, version and
// records.
void reseal_program_authority_store(JsonValue& store);

// Writes `store` as compact canonical text to the Program store file of
// `data_folder`, creating the folder; gives the file's path or the error.
std::expected<std::string, std::string> write_program_authority_store(
    const std::string& data_folder, const JsonValue& store);

// ---------------------------------------------------------------------------
// Whole data folders

// The free values of one Run's training trace.
struct TrainingTraceDescription {
  std::string strategy_name;
  std::string training_scope_fingerprint_sha256;
  std::string candidate_universe_fingerprint_sha256;
  std::string selected_candidate_fingerprint_sha256;
  std::string return_series_method;
  std::uint64_t raw_inner_trial_count = 0;  // also the measured inner trial count
  double inner_effective_trial_count = 0.0;
  std::string inner_effective_trial_count_method;
  std::vector<double> aligned_training_returns;  // their number is the observation count
  std::string statement;
  std::string limitation;
};

// The Run of a measured branch.
struct MeasurementDescription {
  std::string run_id;
  std::string research_mission_id;  // names the evidence store that records the Run
  std::string proof_key;
  std::string research_evidence_receipt_sha256;
  TrainingTraceDescription trace;
};

// The free values of a Design's lineage record.
struct LineageDescription {
  std::string mission_id;  // the planner mission, "ARM-" and more
  std::string mission_fingerprint_sha256;
  JsonValue planner_receipt_fingerprint_sha256;
  JsonValue conclusion;
  std::string recorded_at;
};

// One Design with its Runs and its lineage.
struct DesignFolderDescription {
  std::string name;
  NativeDesignDescription design;
  // The Run of every measured branch, by branchKey.
  std::map<std::string, MeasurementDescription> measurements;
  LineageDescription lineage;
};

// One ledger event; the Run names the measured branch whose identities fill it.
struct EvidenceEventDescription {
  ResearchLedgerEventType event_type = ResearchLedgerEventType::HypothesisDeclared;
  std::string run_id;
  std::string occurred_at;
  ResearchLedgerActor actor = ResearchLedgerActor::Human;
};

// The evidence store of one mission; the header's mission ID names it.
struct EvidenceStoreDescription {
  ResearchLedgerHeaderInput header;
  std::vector<EvidenceEventDescription> events;
  // Commit k seals the first commit_event_counts[k] events.
  std::vector<std::size_t> commit_event_counts;
};

struct DataFolderDescription {
  std::vector<DesignFolderDescription> designs;
  std::vector<EvidenceStoreDescription> evidence_stores;
  // The Programs over the Designs; absent, the folder has no Program store
  // file (which the compiler reads as an empty store).
  std::optional<std::vector<ProgramDescription>> programs;
};

// A sealed lineage record and its identities.
struct SealedNativeLineage {
  JsonValue record;
  std::string lineage_receipt_id;
  std::string lineage_fingerprint_sha256;
  std::string record_fingerprint_sha256;
};

// Every file of a data folder, sealed and ready to write; a test edits any
// part and reseals what it needs before writing.
struct SealedDataFolder {
  std::vector<SealedNativeDesign> designs;    // in description order
  std::vector<SealedNativeLineage> lineages;  // in description order
  JsonValue design_store;
  JsonValue lineage_store;
  std::optional<JsonValue> program_store;  // absent when the description has no Programs
  std::vector<AiSearchTrainingTraceReceipt> traces;  // one per Run, in description order
  std::vector<EvidenceStorePlan> evidence_stores;    // in description order
};

// The trace of a Run of a Design whose dataset fingerprint is
// `dataset_fingerprint`, sealed (series and receipt fingerprints).
AiSearchTrainingTraceReceipt seal_training_trace(const MeasurementDescription& measurement,
                                                 std::string_view dataset_fingerprint);

// The lineage record of a sealed Design, its branches in Design order.
SealedNativeLineage seal_native_lineage(const DesignFolderDescription& design,
                                        const SealedNativeDesign& sealed);

// After an edit inside a lineage record: the receipt's fingerprint and
// lineageReceiptId, the record's copies of them and the record fingerprint (a
// branch's proof verification fingerprint is left as it is). Keys that are
// missing are left out of the fingerprints.
void reseal_native_lineage_record(JsonValue& record);

// A sealed lineage store holding `records` in the order given; after an edit,
// reseal_native_design_store reseals it (both stores seal alike).
JsonValue native_lineage_store(std::vector<JsonValue> records);

// Checks what the builder relies on (see description-format.md): unique
// Design names and Run IDs; branch keys strictly ascending, parents known, a
// Run for exactly the measured branches; one evidence store per mission, each
// Run's mission among them; every event naming a Run of its store's mission;
// commit event counts non-empty, strictly ascending and ending at the number
// of events. Gives the first fault as a message.
std::expected<void, std::string> check_data_folder_description(
    const DataFolderDescription& description);

// Checks and seals every file of the folder: the Designs and their store
// sorted by designId, the lineages and their store sorted by
// lineageReceiptId, the traces, the evidence stores with their events'
// identities taken from the Runs they name, and the Program store.
std::expected<SealedDataFolder, std::string> seal_data_folder(
    const DataFolderDescription& description);

// Writes the folder's files below `data_folder` (created when missing).
// Evidence stores are written by the engine's store writer, which stops the
// process when a file cannot be written.
std::expected<void, std::string> write_data_folder(const std::string& data_folder,
                                                   const SealedDataFolder& folder);

// Reads a data-folder description file's text strictly: every object holds
// exactly its keys, every value its type. The first fault is the message,
// naming where it is ("designs[0].branches[1].seed must be an unsigned integer.").
std::expected<DataFolderDescription, std::string> read_data_folder_description(
    std::string_view text);

// Reads the `programs` list of a description as read_data_folder_description
// does, which calls it: every Program object holds exactly its keys, each
// value of its type; Program names are unique; each Program names at least
// one Design, only Designs among `design_names` and each once; a nomination
// is null or names one of the Program's own Designs. The first fault is the
// message, naming where it is ("programs[0].designs[1] names the unknown
// Design \"d4\".").
std::expected<std::vector<ProgramDescription>, std::string> program_descriptions_from_json(
    const JsonValue& programs, std::span<const std::string> design_names);

// The size of a generated large data folder.
struct LargeDataFolderSize {
  std::size_t designs = 1;
  std::size_t branches_per_design = kNativeDesignBranchMax;  // all measured
  std::size_t observations = 10'000;                         // per return series
  std::size_t missions_per_design = 4;                       // the Runs are spread over them
  // Program p locks Designs p * designs_per_program onwards, designs_per_program
  // of them, so `designs` must be at least programs * designs_per_program; the
  // other Designs belong to no Program. With no Program the folder has no
  // Program store. A Program compiles when its Designs hold at most
  // kProgramBranchMax branches in all.
  std::size_t programs = 0;
  std::size_t designs_per_program = 1;
};

// A valid description at the given size: every branch measured on a
// deterministic pseudo-random return series, each mission's ledger committed
// after every event. Every Design's trial register compiles with any minimum
// pair overlap from 3 to the observation count, and so does every Program's
// register with a minimum pair overlap of 3: the Designs share one market,
// dataset and proof contract, and each is locked before its Program, whose
// lock comes before every lineage.
DataFolderDescription large_data_folder_description(const LargeDataFolderSize& size = {});

}  // namespace quorvane
