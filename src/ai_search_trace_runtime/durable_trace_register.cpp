// The durable-trace trial register of one locked Design: every measured
// branch bound to its Run's training trace, the trial register compiled and
// verified, and the whole sealed in record order.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// What a measured branch contributes to the register.
struct BoundTrace {
  // The entry written to the register's measuredTraces list; the compile step sorts these by
  // branch key before writing them.
  MeasuredTraceBinding binding;
  // The branch's entry in the trial-register input, with the trace's aligned returns, receipt
  // fingerprint and inner trial evidence moved into it.
  AiSearchTrialBranchInput input;
};

// The values every measured trace of a Design must share; the first measured
// branch fixes them.
struct SharedTraceValues {
  // Each of the three starts empty and is set by the first measured branch that binds; each later
  // trace must match. The compile step dereferences all three after its loop, and they are set by
  // then, because check_input demands a measured branch and any failed bind returns first.
  std::optional<std::string> proof_dataset;
  std::optional<std::string> return_series_method;
  // A number, so bind_measured_branch compares it directly instead of through
  // require_shared_trace_value, which takes text.
  std::optional<std::uint64_t> observation_count;
};

// The checks of the whole input that come before any trace is read.
RuntimeResult<void> check_input(const LockedDesignTrialInput& input) {
  // The checks run in this order and the first failure is returned, so a bad mission ID is
  // reported even if the branches are also wrong.
  if (!check_training_trace_text(input.research_mission_id)) {
    return runtime_failure("AI search compiler research mission ID is invalid.");
  }
  if (!is_lowercase_sha256_hex(input.design_fingerprint_sha256)) {
    return runtime_failure("AI search compiler design fingerprint must be lowercase SHA-256.");
  }
  // An empty branch list fails here, and so does a list with kNativeDesignBranchMax + 1 branches;
  // exactly kNativeDesignBranchMax passes.
  if (input.branches.empty() || input.branches.size() > kNativeDesignBranchMax) {
    return runtime_failure("AI search compiler branch count is outside its bound.");
  }
  // A Design whose branches are all pruned is rejected here, before any trace is read.
  if (std::none_of(input.branches.begin(), input.branches.end(), [](const LockedTrialBranch& b) {
        return b.disposition == AiSearchBranchDisposition::Measure;
      })) {
    return runtime_failure("AI search compiler requires at least one measured branch.");
  }
  // Pruned and measured branches alike need both fingerprints as lowercase SHA-256 hex.
  for (const LockedTrialBranch& branch : input.branches) {
    if (!is_lowercase_sha256_hex(branch.hypothesis_fingerprint_sha256)) {
      return runtime_failure(
          "AI search compiler branch hypothesis fingerprint must be lowercase SHA-256.");
    }
    if (!is_lowercase_sha256_hex(branch.execution_fingerprint_sha256)) {
      return runtime_failure(
          "AI search compiler locked branch fingerprint must be lowercase SHA-256.");
    }
  }
  return {};
}

// Copies the locked fields that pruned and measured branches share; the callers then add the prune
// fields or the measured trace evidence.
AiSearchTrialBranchInput branch_input_of(const LockedTrialBranch& branch) {
  AiSearchTrialBranchInput input;
  input.branch_id = branch.branch_id;
  input.branch_key = branch.branch_key;
  input.parent_branch_id = branch.parent_branch_id;
  input.hypothesis_fingerprint_sha256 = branch.hypothesis_fingerprint_sha256;
  input.execution_fingerprint_sha256 = branch.execution_fingerprint_sha256;
  input.family = branch.family;
  input.seed = branch.seed;
  input.actor = branch.actor;
  input.disposition = branch.disposition;
  // Set to false for every branch built here, pruned or measured.
  input.holdout_used_for_selection = false;
  return input;
}

// Reads and parses the trace of `run_id`.
RuntimeResult<AiSearchTrainingTraceReceipt> read_training_trace(const std::string& data_folder,
                                                                const std::string& run_id,
                                                                const FileSystem& fs) {
  // Only a regular file is read, and never more than the store bound: a named
  // pipe or an endless device at the trace path fails instead of blocking.
  const auto bytes = fs.read_file(training_trace_path(data_folder, run_id), kStoredFileByteLimit);
  // The read error's text is kept after the prefix, so the message tells why the file could not be
  // read.
  if (!bytes) return runtime_failure("AI search training trace read failed: " + bytes.error().text);
  // The parse runs on the bytes as read; a parse failure is returned with its own error text
  // appended.
  auto trace = deserialize_ai_search_training_trace_receipt(std::string_view(*bytes));
  if (!trace) {
    return runtime_failure("AI search training trace is invalid: " + trace.error().text());
  }
  return std::move(*trace);
}

// Reads, binds and checks the trace of one measured branch.
RuntimeResult<BoundTrace> bind_measured_branch(const std::string& data_folder,
                                               const LockedTrialBranch& branch,
                                               const TraceAuthorityMap& trace_authority,
                                               SharedTraceValues& shared, const FileSystem& fs) {
  // The caller has already checked that run_id is present and valid, so it is dereferenced without
  // a check.
  const std::string& run_id = *branch.run_id;
  auto trace = read_training_trace(data_folder, run_id, fs);
  if (!trace) return std::unexpected(std::move(trace).error());
  // A trace file stored under another Run's path names a different Run inside it and is rejected
  // here.
  if (trace->run_id != run_id) {
    return runtime_failure("AI search training trace Run ID does not match its path.");
  }
  // The trace is checked against the evidence ledger before the branch's lineage authority is
  // consulted.
  if (auto ok = verify_trace_against_evidence_ledger(data_folder, *trace, fs); !ok) {
    return std::unexpected(ok.error());
  }

  // Every measured branch has an entry; a missing one is the mismatch that the
  // final count check reports.
  const auto authority = trace_authority.find(branch.branch_key);
  // The same message as the final set check in compile_durable_trace_trial_register, so a missing
  // entry reads the same whichever check finds it.
  if (authority == trace_authority.end()) {
    return runtime_failure("Locked design measured branch set differs from its trace authority.");
  }
  const LineageTraceAuthority& a = authority->second;
  // The mission is checked on its own, with its own message, before the other lineage fields are
  // compared.
  if (trace->research_mission_id != a.research_mission_id) {
    return runtime_failure("Measured AI search trace belongs to a different research mission.");
  }
  // Any one mismatch fails the branch: evidence receipt, dataset fingerprint, proof key against
  // the run fingerprint, or a source kind other than "native".
  if (trace->research_evidence_receipt_sha256 != a.research_evidence_receipt_sha256 ||
      trace->proof_dataset_fingerprint_sha256 != a.dataset_fingerprint_sha256 ||
      trace->proof_key != a.run_fingerprint || trace->source_kind != "native") {
    return runtime_failure("Measured AI search trace for branch " + branch.branch_key +
                           " differs from locked lineage evidence.");
  }
  // Only traces the trace itself marks eligible can enter the register.
  if (!trace->eligible_for_ai_search_trial_register) {
    return runtime_failure(
        "Measured AI search trace lacks complete inner effective-trial evidence.");
  }
  // For example, if the first measured branch fixed dataset X and this trace names Y, this fails
  // with "do not share one proof dataset".
  if (auto ok = require_shared_trace_value(
          shared.proof_dataset, trace->proof_dataset_fingerprint_sha256, "proof dataset");
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_shared_trace_value(shared.return_series_method, trace->return_series_method,
                                           "return series method");
      !ok) {
    return std::unexpected(ok.error());
  }
  // The first bound branch sets the count; for example, a later trace with 250 observations
  // against a stored 252 fails.
  if (!shared.observation_count) {
    shared.observation_count = trace->observation_count;
  } else if (*shared.observation_count != trace->observation_count) {
    return runtime_failure("Measured AI search branches do not share one observation count.");
  }

  BoundTrace bound;
  // The binding copies the trace's text fields here, before the moves below empty them; moving
  // first would leave empty strings in the binding.
  bound.binding = MeasuredTraceBinding{branch.branch_key,
                                       run_id,
                                       trace->research_mission_id,
                                       trace->research_evidence_receipt_sha256,
                                       trace->training_scope_fingerprint_sha256,
                                       trace->receipt_fingerprint_sha256};
  // The count is optional in the trace even when it is eligible, so its absence is checked before
  // the dereference below.
  if (!trace->inner_effective_trial_count) {
    return runtime_failure("Eligible AI search trace has no effective trial count.");
  }
  bound.input = branch_input_of(branch);
  // These moves come after the binding was built, so the receipt fingerprint and evidence receipt
  // are copied into the binding before they are moved into the input.
  bound.input.measured_training_returns = std::move(trace->aligned_training_returns);
  bound.input.proof_receipt_sha256 = std::move(trace->receipt_fingerprint_sha256);
  bound.input.inner_trial_evidence =
      AiSearchInnerTrialReceipt{trace->raw_inner_trial_count, *trace->inner_effective_trial_count,
                                std::move(trace->inner_effective_trial_count_status),
                                std::move(trace->inner_effective_trial_count_method),
                                std::move(trace->research_evidence_receipt_sha256)};
  return bound;
}

// The key order is fixed, and these fields feed the register fingerprint through write_register,
// so reordering or renaming them changes every fingerprint.
void write_design_authority(JsonWriter& w, const NativeDesignAuthority& a) {
  w.begin_object();
  w.key("designId").text(a.design_id);
  w.key("designFingerprintSha256").text(a.design_fingerprint_sha256);
  w.key("designRecordFingerprintSha256").text(a.design_record_fingerprint_sha256);
  w.key("designStoreFingerprintSha256").text(a.design_store_fingerprint_sha256);
  w.key("lineageReceiptId").text(a.lineage_receipt_id);
  w.key("lineageFingerprintSha256").text(a.lineage_fingerprint_sha256);
  w.key("lineageRecordFingerprintSha256").text(a.lineage_record_fingerprint_sha256);
  w.key("lineageStoreFingerprintSha256").text(a.lineage_store_fingerprint_sha256);
  w.key("plannerMissionId").text(a.planner_mission_id);
  w.key("plannerMissionFingerprintSha256").text(a.planner_mission_fingerprint_sha256);
  w.key("proofContractFingerprintSha256").text(a.proof_contract_fingerprint_sha256);
  w.end_object();
}

// The key order is fixed and is part of the hashed form of the register.
void write_measured_trace_binding(JsonWriter& w, const MeasuredTraceBinding& b) {
  w.begin_object();
  w.key("branchKey").text(b.branch_key);
  w.key("runId").text(b.run_id);
  w.key("traceResearchMissionId").text(b.trace_research_mission_id);
  w.key("researchEvidenceReceiptSha256").text(b.research_evidence_receipt_sha256);
  w.key("trainingScopeFingerprintSha256").text(b.training_scope_fingerprint_sha256);
  w.key("trainingTraceReceiptSha256").text(b.training_trace_receipt_sha256);
  w.end_object();
}

// The register in record order with `fingerprint` as its own fingerprint.
void write_register(JsonWriter& w, const DurableTraceAiSearchTrialRegister& r,
                    std::string_view fingerprint) {
  // Writes every field in a fixed order; both the serialized form and the hash come from this one
  // function, so they always share their layout.
  w.begin_object();
  w.key("schema").text(r.schema);
  w.key("engine").text(r.engine);
  w.key("status").text(r.status);
  w.key("researchMissionId").text(r.research_mission_id);
  w.key("designFingerprintSha256").text(r.design_fingerprint_sha256);
  w.key("proofDatasetFingerprintSha256").text(r.proof_dataset_fingerprint_sha256);
  w.key("trainingReturnSeriesMethod").text(r.training_return_series_method);
  w.key("observationCount").unsigned_int(r.observation_count);
  w.key("measuredTraces").begin_list();
  for (const MeasuredTraceBinding& binding : r.measured_traces) {
    write_measured_trace_binding(w, binding);
  }
  w.end_list();
  w.key("traceIdentityVerified").boolean(r.trace_identity_verified);
  w.key("designRegistryVerified").boolean(r.design_registry_verified);
  w.key("safeToUseForDeclaredScope").boolean(r.safe_to_use_for_declared_scope);
  w.key("safeToUseAsCompleteSearchUniverse").boolean(r.safe_to_use_as_complete_search_universe);
  w.key("designAuthority");
  write_design_authority(w, r.design_authority);
  w.key("trialRegister");
  serialize_trial_register_report(w, r.trial_register);
  w.key("trialRegisterVerification");
  encode_trial_register_verification_receipt(w, r.trial_register_verification);
  w.key("createsRun").boolean(r.creates_run);
  w.key("opensHoldout").boolean(r.opens_holdout);
  w.key("writesLedger").boolean(r.writes_ledger);
  w.key("writesClipboard").boolean(r.writes_clipboard);
  w.key("opensTradingview").boolean(r.opens_tradingview);
  w.key("publishesReport").boolean(r.publishes_report);
  w.key("placesOrders").boolean(r.places_orders);
  w.key("usesNetwork").boolean(r.uses_network);
  w.key("statement").text(r.statement);
  w.key("limitation").text(r.limitation);
  // Empty when hashing and the stored fingerprint when writing, so the fingerprint never covers
  // itself.
  w.key("receiptFingerprintSha256").text(fingerprint);
  w.end_object();
}

}  // namespace

// The first call fills an empty slot; later calls compare against it. For example, "log" stored
// and then "simple" given fails with "do not share one return series method."
RuntimeResult<void> require_shared_trace_value(std::optional<std::string>& slot,
                                               std::string_view value, std::string_view label) {
  if (!slot) {
    slot.emplace(value);
  } else if (*slot != value) {
    return runtime_failure("Measured AI search branches do not share one " + std::string(label) +
                           ".");
  }
  return {};
}

void write_durable_trace_trial_register(JsonWriter& writer,
                                        const DurableTraceAiSearchTrialRegister& reg) {
  // Writes the register with its stored fingerprint, which the caller must already have set, as
  // the compile step does.
  write_register(writer, reg, reg.receipt_fingerprint_sha256);
}

std::string hash_compiled_register(const DurableTraceAiSearchTrialRegister& reg) {
  // Hashes the register as written but with an empty fingerprint, so the hash is the same whatever
  // receiptFingerprintSha256 holds when it is called.
  return json_fingerprint([&reg](JsonWriter& writer) { write_register(writer, reg, ""); });
}

RuntimeResult<CompiledDurableTraceRegister> compile_durable_trace_trial_register(
    const std::string& data_folder, const LockedDesignTrialInput& input,
    const NativeDesignAuthority& authority, const TraceAuthorityMap& trace_authority,
    const FileSystem& fs) {
  // The whole input is checked before any trace is read, so a bad input never touches the data
  // folder.
  if (auto ok = check_input(input); !ok) return std::unexpected(ok.error());

  // These views point into the Run IDs and branch keys of input.branches, which outlive this
  // function's use of them.
  std::unordered_set<std::string_view> run_ids;
  SharedTraceValues shared;
  std::vector<MeasuredTraceBinding> bindings;
  std::unordered_set<std::string_view> measured_keys;
  AiSearchTrialRegisterInput register_input;
  register_input.branches.reserve(input.branches.size());
  for (const LockedTrialBranch& branch : input.branches) {
    // A pruned branch gets no trace and no binding, only its prune reason and evidence; naming a
    // Run ID fails the whole register.
    if (branch.disposition == AiSearchBranchDisposition::PruneBeforeBacktest) {
      if (branch.run_id) {
        return runtime_failure("Pruned AI search branches cannot reference a completed Run ID.");
      }
      AiSearchTrialBranchInput pruned = branch_input_of(branch);
      pruned.prune_reason = branch.prune_reason;
      pruned.prune_evidence = branch.prune_evidence;
      register_input.branches.push_back(std::move(pruned));
      continue;
    }
    // A measured branch needs a Run ID; a repeated one fails before its text is checked or any
    // trace is read.
    if (!branch.run_id) {
      return runtime_failure("Measured AI search branches require one completed Run ID.");
    }
    if (!run_ids.insert(*branch.run_id).second) {
      return runtime_failure("AI search trial register cannot count one completed Run ID twice.");
    }
    // The Run ID is checked before it is used to build the trace path.
    if (!check_training_trace_text(*branch.run_id)) {
      return runtime_failure("AI search training trace Run ID is invalid.");
    }
    // The shared values are updated inside the call, so the first measured branch in input order
    // fixes them.
    auto bound = bind_measured_branch(data_folder, branch, trace_authority, shared, fs);
    if (!bound) return std::unexpected(std::move(bound).error());
    measured_keys.insert(branch.branch_key);
    bindings.push_back(std::move(bound->binding));
    register_input.branches.push_back(std::move(bound->input));
  }

  // Counts and keys are both compared. For example, authority {a, b} with only a measured fails on
  // count; two measured branches both keyed a against {a, b} fails because b was never measured.
  if (trace_authority.size() != bindings.size() ||
      std::any_of(trace_authority.begin(), trace_authority.end(),
                  [&](const auto& entry) { return !measured_keys.contains(entry.first); })) {
    return runtime_failure("Locked design measured branch set differs from its trace authority.");
  }

  // The register input's header is filled only after every branch has been bound.
  register_input.schema = std::string(kAiSearchTrialRegisterInputSchema);
  register_input.research_mission_id = input.research_mission_id;
  register_input.design_fingerprint_sha256 = input.design_fingerprint_sha256;
  register_input.completeness_attestation = input.completeness_attestation;
  register_input.minimum_pair_overlap = input.minimum_pair_overlap;

  // Compilation and verification use the same input; either one's engine error fails the whole
  // register.
  auto report = compile_ai_search_trial_register(register_input);
  if (!report) return runtime_failure(format_engine_error(report.error()));
  auto verification = verify_ai_search_trial_register(register_input, *report);
  if (!verification) return runtime_failure(format_engine_error(verification.error()));
  // Both flags must be true; a verification that runs but reports either one as false still fails.
  if (!verification->verified || !verification->accounting_safe_to_read) {
    return runtime_failure("AI search trial register failed canonical read-only verification.");
  }

  // Sorted by branch key, while register_input.branches keeps input order; the stable sort keeps
  // input order for equal keys.
  std::stable_sort(bindings.begin(), bindings.end(),
                   [](const MeasuredTraceBinding& a, const MeasuredTraceBinding& b) {
                     return a.branch_key < b.branch_key;
                   });

  CompiledDurableTraceRegister compiled;
  DurableTraceAiSearchTrialRegister& r = compiled.compiled_register;
  r.schema = std::string(kDurableTraceRegisterSchema);
  r.engine = std::string(kDurableTraceRegisterEngine);
  r.status = std::string(kDurableTraceRegisterStatus);
  r.research_mission_id = input.research_mission_id;
  r.design_fingerprint_sha256 = input.design_fingerprint_sha256;
  // Moved out of the shared values, which the loop set from the first bound measured branch.
  r.proof_dataset_fingerprint_sha256 = std::move(*shared.proof_dataset);
  r.training_return_series_method = std::move(*shared.return_series_method);
  r.observation_count = *shared.observation_count;
  r.measured_traces = std::move(bindings);
  // These four flags are set true only on this path, after every check above has passed.
  r.trace_identity_verified = true;
  r.design_registry_verified = true;
  r.safe_to_use_for_declared_scope = true;
  r.safe_to_use_as_complete_search_universe = true;
  r.design_authority = authority;
  r.trial_register = std::move(*report);
  r.trial_register_verification = std::move(*verification);
  r.statement = std::string(kDurableTraceRegisterStatement);
  r.limitation = std::string(kDurableTraceRegisterLimitation);
  // Computed last, after every other field is set, since the hash covers them all; a field changed
  // after this line would not match the fingerprint.
  r.receipt_fingerprint_sha256 = hash_compiled_register(r);
  // Moved only now, after compilation and verification have used it, so the caller gets the exact
  // input the register was built from.
  compiled.trial_register_input = std::move(register_input);
  return compiled;
}

}  // namespace quorvane
