// Reads a data-folder description file (description-format.md) strictly.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "json_reader/json_reader.h"
#include "make-data-folder/data_folder.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Compared exactly, so any other text fails even when the rest of the description is valid.
constexpr std::string_view kDescriptionSchema = "quorvane.data_folder_description.v1";

using Keys = std::initializer_list<std::string_view>;

// Reads typed values out of the description's value tree. The first fault is
// kept; after it every read gives an empty value, so a caller checks `fault`
// once at the end instead of after every read.
class Reader {
 public:
  // Holds the first message in the form "path rule."; later calls to fail() never overwrite it.
  std::optional<std::string> fault;

  // True when `value` at `path` is an object holding every key of `required`,
  // and no key outside `required` and `optional`.
  bool object(const JsonValue& value, const std::string& path,
              std::span<const std::string_view> required,
              std::span<const std::string_view> optional = {}) {
    // After a fault, returning false makes callers skip every member of this object.
    if (fault) return false;
    const JsonObject* o = value.if_object();
    // Unknown keys are checked before missing ones, so an object with both faults reports the
    // unknown key, in the object's own member order.
    if (o == nullptr) return fail(path, "must be an object");
    for (const JsonMember& m : *o) {
      if (std::find(required.begin(), required.end(), m.key.view()) == required.end() &&
          std::find(optional.begin(), optional.end(), m.key.view()) == optional.end()) {
        return fail(path, "has the unknown key \"" + std::string(m.key) + "\"");
      }
    }
    // Missing keys are reported in the order of `required`.
    for (const std::string_view key : required) {
      if (o->find(key) == nullptr) return fail(path, "is missing \"" + std::string(key) + "\"");
    }
    return true;
  }
  // Overload for brace lists; the spans view the initializer lists' storage, which outlives this
  // call.
  bool object(const JsonValue& value, const std::string& path, Keys required, Keys optional = {}) {
    return object(value, path, std::span(required.begin(), required.size()),
                  std::span(optional.begin(), optional.size()));
  }

  // The member `key` of an object that object() accepted; null when absent.
  const JsonValue& at(const JsonValue& o, std::string_view key) {
    // A static null keeps the returned reference valid. An absent member reads as null, which
    // text(), integer() and list() reject with their own rule and nullable_text() accepts.
    static const JsonValue kNull;
    const JsonValue* member = o.if_object() != nullptr ? o.if_object()->find(key) : nullptr;
    return member != nullptr ? *member : kNull;
  }

  std::string text(const JsonValue& v, const std::string& path) {
    // The comma expression records the fault and still returns an empty string, so callers can
    // keep going.
    if (!v.if_text()) return fail(path, "must be a string"), std::string();
    return std::string(*v.if_text());
  }

  std::string text(const JsonValue& o, std::string_view key, const std::string& path) {
    return text(at(o, key), member_path(path, key));
  }

  std::optional<std::string> nullable_text(const JsonValue& o, std::string_view key,
                                           const std::string& path) {
    // An explicit null gives nullopt; any other value must be text.
    if (at(o, key).is_null()) return std::nullopt;
    return text(o, key, path);
  }

  std::string fingerprint(const JsonValue& o, std::string_view key, const std::string& path) {
    std::string s = text(o, key, path);
    // Skips the hex check once a fault is set, so the empty string returned after a type fault is
    // not checked. The message uses the member path, for example
    // "designs[0].catalogFingerprintSha256 must be 64 lowercase hexadecimal digits.".
    if (!fault && !is_lowercase_sha256_hex(s)) {
      fail_member(path, key, "must be 64 lowercase hexadecimal digits");
    }
    return s;
  }

  std::uint64_t integer(const JsonValue& v, const std::string& path) {
    // Only the unsigned kind passes, so a float such as 10.0 or a signed -4 is refused.
    if (v.if_unsigned() == nullptr) return fail(path, "must be an unsigned integer"), 0;
    return *v.if_unsigned();
  }

  std::uint64_t integer(const JsonValue& o, std::string_view key, const std::string& path) {
    return integer(at(o, key), member_path(path, key));
  }

  // Accepts all three numeric kinds and widens integers to double, so fractional values such as
  // 2.75 and whole numbers both read.
  double number(const JsonValue& v, const std::string& path) {
    if (const std::uint64_t* u = v.if_unsigned()) return static_cast<double>(*u);
    if (const std::int64_t* i = v.if_signed()) return static_cast<double>(*i);
    if (const double* d = v.if_float()) return *d;
    return fail(path, "must be a number"), 0.0;
  }

  const JsonList& list(const JsonValue& v, const std::string& path) {
    static const JsonList kEmpty;
    // The static empty list makes a caller's loop run zero times after a fault.
    if (v.if_list() == nullptr) return fail(path, "must be a list"), kEmpty;
    return *v.if_list();
  }

  const JsonList& list(const JsonValue& o, std::string_view key, const std::string& path) {
    return list(at(o, key), member_path(path, key));
  }

  // One of `names` by its text; gives its index.
  template <class Names>
  std::size_t choice(const JsonValue& o, std::string_view key, const std::string& path,
                     const Names& names) {
    // The returned index is cast to an enum by callers, so each names table must list its texts in
    // the enum's order.
    const std::string s = text(o, key, path);
    // After a fault, 0 is returned only to satisfy the return type and carries no meaning.
    if (fault) return 0;
    const auto found = std::find(names.begin(), names.end(), s);
    // For example, actor "robot" is not in kAiSearchActorTexts and gives
    // "designs[0].branches[0].actor names no known value.".
    if (found == names.end()) return fail_member(path, key, "names no known value"), 0;
    return static_cast<std::size_t>(found - names.begin());
  }

  bool fail(const std::string& path, const std::string& rule) {
    // Builds messages such as "description has the unknown key \"extra\"." from path, rule and a
    // final period.
    if (!fault) fault = path + " " + rule + ".";
    return false;
  }

  // For example, "designs[0]" and "branches" give "designs[0].branches".
  static std::string member_path(const std::string& path, std::string_view key) {
    return path + "." + std::string(key);
  }

 private:
  bool fail_member(const std::string& path, std::string_view key, const std::string& rule) {
    return fail(member_path(path, key), rule);
  }
};

// For example, "designs" and 0 give "designs[0]".
std::string element_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

AiSearchActor read_actor(Reader& r, const JsonValue& o, std::string_view key,
                         const std::string& path) {
  // The cast depends on kAiSearchActorTexts being in AiSearchActor order.
  return static_cast<AiSearchActor>(r.choice(o, key, path, kAiSearchActorTexts));
}

TrainingTraceDescription read_trace(Reader& r, const JsonValue& v, const std::string& path) {
  TrainingTraceDescription t;
  // All eleven keys are required and none is optional.
  if (!r.object(
          v, path,
          {"strategyName", "trainingScopeFingerprintSha256", "candidateUniverseFingerprintSha256",
           "selectedCandidateFingerprintSha256", "returnSeriesMethod", "rawInnerTrialCount",
           "innerEffectiveTrialCount", "innerEffectiveTrialCountMethod", "alignedTrainingReturns",
           "statement", "limitation"})) {
    // Returns a default trace; the caller learns of the failure from `r.fault`.
    return t;
  }
  t.strategy_name = r.text(v, "strategyName", path);
  t.training_scope_fingerprint_sha256 = r.fingerprint(v, "trainingScopeFingerprintSha256", path);
  t.candidate_universe_fingerprint_sha256 =
      r.fingerprint(v, "candidateUniverseFingerprintSha256", path);
  t.selected_candidate_fingerprint_sha256 =
      r.fingerprint(v, "selectedCandidateFingerprintSha256", path);
  t.return_series_method = r.text(v, "returnSeriesMethod", path);
  t.raw_inner_trial_count = r.integer(v, "rawInnerTrialCount", path);
  // Read as a number and not an integer, so fractional counts such as 2.75 are allowed.
  t.inner_effective_trial_count = r.number(r.at(v, "innerEffectiveTrialCount"),
                                           Reader::member_path(path, "innerEffectiveTrialCount"));
  t.inner_effective_trial_count_method = r.text(v, "innerEffectiveTrialCountMethod", path);
  const std::string returns_path = Reader::member_path(path, "alignedTrainingReturns");
  const JsonList& returns = r.list(v, "alignedTrainingReturns", path);
  // Each element gets its own indexed path, so a bad element is reported as
  // alignedTrainingReturns[i].
  for (std::size_t i = 0; i < returns.size(); ++i) {
    t.aligned_training_returns.push_back(r.number(returns[i], element_path(returns_path, i)));
  }
  t.statement = r.text(v, "statement", path);
  t.limitation = r.text(v, "limitation", path);
  return t;
}

MeasurementDescription read_measurement(Reader& r, const JsonValue& v, const std::string& path) {
  MeasurementDescription m;
  if (!r.object(
          v, path,
          {"runId", "researchMissionId", "proofKey", "researchEvidenceReceiptSha256", "trace"})) {
    return m;
  }
  m.run_id = r.text(v, "runId", path);
  m.research_mission_id = r.text(v, "researchMissionId", path);
  m.proof_key = r.text(v, "proofKey", path);
  m.research_evidence_receipt_sha256 = r.fingerprint(v, "researchEvidenceReceiptSha256", path);
  m.trace = read_trace(r, r.at(v, "trace"), Reader::member_path(path, "trace"));
  return m;
}

void read_branch(Reader& r, const JsonValue& v, const std::string& path,
                 DesignFolderDescription& design) {
  NativeBranchDescription b;
  // The disposition is looked at before object() because it decides which keys are allowed. Any
  // value other than the exact text "prune_before_backtest" counts as measured, so the measured
  // key set is what gets checked.
  const JsonValue& disposition = r.at(v, "disposition");
  const bool pruned = disposition.if_text() && *disposition.if_text() == "prune_before_backtest";
  const Keys common = {"branchKey",  "parentBranchKey", "family", "seed",
                       "hypothesis", "falsifier",       "actor",  "disposition"};
  // Copied into a vector so the extra keys for the chosen disposition can be appended.
  std::vector<std::string_view> required(common);
  if (pruned) {
    required.insert(required.end(), {"pruneReason", "pruneEvidence"});
  } else {
    required.push_back("measurement");
  }
  // On failure no branch is appended, and the fault stops the caller's loop.
  if (!r.object(v, path, required)) return;
  b.branch_key = r.text(v, "branchKey", path);
  b.parent_branch_key = r.nullable_text(v, "parentBranchKey", path);
  b.family = r.text(v, "family", path);
  b.seed = r.integer(v, "seed", path);
  b.hypothesis = r.text(v, "hypothesis", path);
  b.falsifier = r.text(v, "falsifier", path);
  b.actor = read_actor(r, v, "actor", path);
  b.disposition = static_cast<AiSearchBranchDisposition>(
      r.choice(v, "disposition", path, kAiSearchBranchDispositionTexts));
  if (pruned) {
    b.prune_reason = r.text(v, "pruneReason", path);
    b.prune_evidence = r.text(v, "pruneEvidence", path);
  } else {
    // Measurements live in the Design's map keyed by branch key, not on the branch itself. A
    // repeated key replaces the earlier entry here; key order is checked later by
    // check_data_folder_description.
    design.measurements[b.branch_key] =
        read_measurement(r, r.at(v, "measurement"), Reader::member_path(path, "measurement"));
  }
  // Branches are kept in input order, which the later ascending-key check depends on.
  design.design.branches.push_back(std::move(b));
}

NativeProofContractDescription read_proof_contract(Reader& r, const JsonValue& v,
                                                   const std::string& path) {
  NativeProofContractDescription c;
  if (!r.object(v, path, {"schema", "proofContractFingerprintSha256", "dataset"})) return c;
  c.schema = r.text(v, "schema", path);
  c.proof_contract_fingerprint_sha256 = r.fingerprint(v, "proofContractFingerprintSha256", path);
  // Not read from the description; always false.
  c.holdout_used_for_selection = false;
  const JsonValue& d = r.at(v, "dataset");
  const std::string dataset_path = Reader::member_path(path, "dataset");
  // Asset and timeframe are not dataset keys here; read_design fills them from the Design.
  if (!r.object(d, dataset_path, {"datasetId", "fingerprintSha256", "barCount", "generator"})) {
    return c;
  }
  c.dataset.dataset_id = r.text(d, "datasetId", dataset_path);
  c.dataset.fingerprint_sha256 = r.fingerprint(d, "fingerprintSha256", dataset_path);
  c.dataset.bar_count = r.integer(d, "barCount", dataset_path);
  c.dataset.generator = r.text(d, "generator", dataset_path);
  return c;
}

LineageDescription read_lineage(Reader& r, const JsonValue& v, const std::string& path) {
  LineageDescription l;
  if (!r.object(v, path,
                {"missionId", "missionFingerprintSha256", "plannerReceiptFingerprintSha256",
                 "conclusion", "recordedAt"})) {
    return l;
  }
  l.mission_id = r.text(v, "missionId", path);
  l.mission_fingerprint_sha256 = r.fingerprint(v, "missionFingerprintSha256", path);
  // Kept as raw JSON with no type check, as is "conclusion" below.
  l.planner_receipt_fingerprint_sha256 = r.at(v, "plannerReceiptFingerprintSha256");
  l.conclusion = r.at(v, "conclusion");
  l.recorded_at = r.text(v, "recordedAt", path);
  return l;
}

DesignFolderDescription read_design(Reader& r, const JsonValue& v, const std::string& path) {
  DesignFolderDescription design;
  if (!r.object(v, path,
                {"name", "createdAt", "proofProfile", "objective", "actor", "asset", "timeframe",
                 "selectionRule", "catalogFingerprintSha256", "proofContract", "budget",
                 "researchMission", "branches", "lineage"})) {
    return design;
  }
  NativeDesignDescription& d = design.design;
  design.name = r.text(v, "name", path);
  d.created_at = r.text(v, "createdAt", path);
  d.proof_profile = r.text(v, "proofProfile", path);
  d.objective = r.at(v, "objective");
  // One "actor" key fills both actor and attested_by.
  d.actor = d.attested_by = read_actor(r, v, "actor", path);
  d.asset = r.text(v, "asset", path);
  d.timeframe = r.text(v, "timeframe", path);
  d.selection_rule = r.at(v, "selectionRule");
  d.catalog_fingerprint_sha256 = r.fingerprint(v, "catalogFingerprintSha256", path);
  d.proof_contract =
      read_proof_contract(r, r.at(v, "proofContract"), Reader::member_path(path, "proofContract"));
  // Must come after read_proof_contract, which would otherwise leave these two fields empty.
  d.proof_contract.dataset.asset = d.asset;
  d.proof_contract.dataset.timeframe = d.timeframe;
  d.budget = r.at(v, "budget");
  d.research_mission = r.at(v, "researchMission");
  const std::string branches_path = Reader::member_path(path, "branches");
  const JsonList& branches = r.list(v, "branches", path);
  // Stops at the first faulty branch so no further branches are read.
  for (std::size_t i = 0; i < branches.size() && !r.fault; ++i) {
    read_branch(r, branches[i], element_path(branches_path, i), design);
  }
  design.lineage = read_lineage(r, r.at(v, "lineage"), Reader::member_path(path, "lineage"));
  return design;
}

EvidenceStoreDescription read_evidence_store(Reader& r, const JsonValue& v,
                                             const std::string& path) {
  EvidenceStoreDescription store;
  // The store's "missionId" sits outside "header" but is stored in header.mission_id.
  if (!r.object(v, path, {"missionId", "header", "events", "commitEventCounts"})) return store;
  ResearchLedgerHeaderInput& h = store.header;
  h.mission_id = r.text(v, "missionId", path);
  const JsonValue& header = r.at(v, "header");
  const std::string header_path = Reader::member_path(path, "header");
  // Header fields are read only if the header object is accepted; otherwise the fault is already
  // set and the reads below return empty values.
  if (r.object(
          header, header_path,
          {"objective", "datasetFingerprintSha256", "protocolVersion", "createdAt", "actor"})) {
    h.objective = r.text(header, "objective", header_path);
    h.dataset_fingerprint_sha256 = r.fingerprint(header, "datasetFingerprintSha256", header_path);
    h.protocol_version = r.text(header, "protocolVersion", header_path);
    h.created_at = r.text(header, "createdAt", header_path);
    h.actor = static_cast<ResearchLedgerActor>(
        r.choice(header, "actor", header_path, kResearchLedgerActorNames));
  }
  const std::string events_path = Reader::member_path(path, "events");
  const JsonList& events = r.list(v, "events", path);
  for (std::size_t i = 0; i < events.size() && !r.fault; ++i) {
    const std::string event_path = element_path(events_path, i);
    // A malformed event ends the loop, and its fault is kept.
    if (!r.object(events[i], event_path, {"eventType", "runId", "occurredAt", "actor"})) break;
    EvidenceEventDescription e;
    e.event_type = static_cast<ResearchLedgerEventType>(
        r.choice(events[i], "eventType", event_path, kResearchLedgerEventTypeNames));
    e.run_id = r.text(events[i], "runId", event_path);
    e.occurred_at = r.text(events[i], "occurredAt", event_path);
    e.actor = static_cast<ResearchLedgerActor>(
        r.choice(events[i], "actor", event_path, kResearchLedgerActorNames));
    store.events.push_back(std::move(e));
  }
  const std::string counts_path = Reader::member_path(path, "commitEventCounts");
  const JsonList& counts = r.list(v, "commitEventCounts", path);
  // Counts are only type-checked here; ascending order and the final total are left to
  // check_data_folder_description.
  for (std::size_t i = 0; i < counts.size(); ++i) {
    store.commit_event_counts.push_back(r.integer(counts[i], element_path(counts_path, i)));
  }
  return store;
}

// Checks each name of the Program's `designs` list: one of `design_names`,
// and not named before.
void read_program_designs(Reader& r, const JsonValue& v, const std::string& path,
                          std::span<const std::string> design_names, ProgramDescription& program) {
  const std::string designs_path = Reader::member_path(path, "designs");
  const JsonList& designs = r.list(v, "designs", path);
  // An empty list is a fault of its own; a value that is not a list is already reported by list().
  if (designs.empty()) r.fail(designs_path, "must be a non-empty list");
  for (std::size_t i = 0; i < designs.size() && !r.fault; ++i) {
    const std::string design_path = element_path(designs_path, i);
    std::string name = r.text(designs[i], design_path);
    // Returns at once on a name that is not text, before the membership checks.
    if (r.fault) return;
    if (std::find(design_names.begin(), design_names.end(), name) == design_names.end()) {
      r.fail(design_path, "names the unknown Design \"" + name + "\"");
    } else if (std::find(program.designs.begin(), program.designs.end(), name) !=
               program.designs.end()) {
      r.fail(design_path, "repeats the Design \"" + name + "\"");
    }
    // The name is appended even after a fault, but the loop condition then stops and the caller
    // discards the result.
    program.designs.push_back(std::move(name));
  }
}

// A null nomination, or one naming a branch of one of the Program's Designs.
std::optional<ProgramNominationDescription> read_nomination(Reader& r, const JsonValue& v,
                                                            const std::string& path,
                                                            const ProgramDescription& program) {
  // A null gives nullopt with no fault. An object that fails the key check also gives nullopt, but
  // with the fault set.
  if (v.is_null() || !r.object(v, path, {"design", "branchKey"})) return std::nullopt;
  ProgramNominationDescription nomination;
  nomination.design = r.text(v, "design", path);
  nomination.branch_key = r.text(v, "branchKey", path);
  // Relies on `program.designs` already being filled by read_program_designs.
  if (!r.fault && std::find(program.designs.begin(), program.designs.end(), nomination.design) ==
                      program.designs.end()) {
    r.fail(Reader::member_path(path, "design"), "must name one of the Program's Designs");
  }
  return nomination;
}

ProgramDescription read_program(Reader& r, const JsonValue& v, const std::string& path,
                                std::span<const std::string> design_names) {
  ProgramDescription p;
  if (!r.object(v, path,
                {"name", "objective", "actor", "minimumPairOverlap", "reviewNomination", "designs",
                 "lockedAt", "designStoreFingerprintSha256AtLock",
                 "lineageStoreFingerprintSha256AtLock"})) {
    return p;
  }
  p.name = r.text(v, "name", path);
  p.objective = r.text(v, "objective", path);
  p.actor = read_actor(r, v, "actor", path);
  p.minimum_pair_overlap = r.integer(v, "minimumPairOverlap", path);
  // Must run before read_nomination, which looks up the nominated Design in p.designs.
  read_program_designs(r, v, path, design_names, p);
  p.review_nomination = read_nomination(r, r.at(v, "reviewNomination"),
                                        Reader::member_path(path, "reviewNomination"), p);
  p.locked_at = r.text(v, "lockedAt", path);
  p.design_store_fingerprint_sha256_at_lock =
      r.fingerprint(v, "designStoreFingerprintSha256AtLock", path);
  p.lineage_store_fingerprint_sha256_at_lock =
      r.fingerprint(v, "lineageStoreFingerprintSha256AtLock", path);
  return p;
}

}  // namespace

// Uses its own Reader. The list itself is reported under "description.programs", while its
// elements are reported as "programs[i]".
std::expected<std::vector<ProgramDescription>, std::string> program_descriptions_from_json(
    const JsonValue& programs, std::span<const std::string> design_names) {
  Reader r;
  std::vector<ProgramDescription> out;
  // The transparent less<> comparator allows lookups without building strings. The first repeat,
  // in list order, is the one reported.
  std::set<std::string, std::less<>> names;
  const JsonList& list = r.list(programs, Reader::member_path("description", "programs"));
  for (std::size_t i = 0; i < list.size() && !r.fault; ++i) {
    const std::string path = element_path("programs", i);
    ProgramDescription program = read_program(r, list[i], path, design_names);
    // Names are checked only for Programs that read cleanly, so a read fault is not replaced by a
    // naming one.
    if (!r.fault && !names.insert(program.name).second) {
      r.fail(Reader::member_path(path, "name"),
             "repeats the Program name \"" + program.name + "\"");
    }
    out.push_back(std::move(program));
  }
  if (r.fault) return std::unexpected(*r.fault);
  return out;
}

std::expected<DataFolderDescription, std::string> read_data_folder_description(
    std::string_view text) {
  const auto document = read_json_document(text);
  // Parse errors are prefixed so they can be told apart from shape faults.
  if (!document) return std::unexpected("description is not JSON: " + document.error().text());
  const JsonValue& root = *document;
  Reader r;
  DataFolderDescription description;
  // "programs" is the only optional top-level key.
  if (r.object(root, "description", {"schema", "designs", "evidenceStores"}, {"programs"})) {
    // On a type fault text() returns empty; the !fault guard keeps the type message instead of the
    // schema one.
    if (r.text(root, "schema", "description") != kDescriptionSchema && !r.fault) {
      r.fail("description.schema", "must be \"" + std::string(kDescriptionSchema) + "\"");
    }
    const JsonList& designs = r.list(root, "designs", "description");
    for (std::size_t i = 0; i < designs.size() && !r.fault; ++i) {
      description.designs.push_back(read_design(r, designs[i], element_path("designs", i)));
    }
    const JsonList& stores = r.list(root, "evidenceStores", "description");
    for (std::size_t i = 0; i < stores.size() && !r.fault; ++i) {
      description.evidence_stores.push_back(
          read_evidence_store(r, stores[i], element_path("evidenceStores", i)));
    }
  }
  // Returning here keeps programs from being read against a partly read list of Designs.
  if (r.fault) return std::unexpected(*r.fault);
  // if_object() is not null here because object() succeeded, or a fault would have returned above.
  if (const JsonValue* programs = root.if_object()->find("programs")) {
    // Program Designs are checked against these names, in the order the Designs were read.
    std::vector<std::string> design_names;
    for (const DesignFolderDescription& design : description.designs) {
      design_names.push_back(design.name);
    }
    auto mapped = program_descriptions_from_json(*programs, design_names);
    if (!mapped) return std::unexpected(std::move(mapped).error());
    // Set only when the key is present; without it `programs` stays empty, which differs from an
    // empty list.
    description.programs = std::move(*mapped);
  }
  return description;
}

}  // namespace quorvane
