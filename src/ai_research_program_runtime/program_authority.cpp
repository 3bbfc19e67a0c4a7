// Validation of one record of the Program authority store: the record, its
// Program, every locked Design of the Program and every branch of a Design.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Each label prefixes the failure text of the require_* helpers for the object it names, so a
// message shows which nested object failed.
constexpr std::string_view kRecordLabel = "Program authority record";
constexpr std::string_view kProgramLabel = "Program authority";
constexpr std::string_view kCompletenessLabel = "Program completeness";
constexpr std::string_view kNominationLabel = "Program review nomination";
constexpr std::string_view kPolicyLabel = "Program policy";
constexpr std::string_view kContractLabel = "Program fingerprint contract";
constexpr std::string_view kDesignLabel = "Program Design authority";
constexpr std::string_view kDatasetLabel = "Program Design dataset";
constexpr std::string_view kProofContractLabel = "Program Design proof contract";
constexpr std::string_view kBranchLabel = "Program branch authority";

// The completeness check reads the first two keys by index as flags that must be true, so
// reordering this array changes which members are tested.
constexpr std::string_view kCompletenessKeys[] = {
    "allDesignsDeclaredBeforeFirstProof", "allBranchSetsLockedBeforeFirstProof", "attestedBy"};
constexpr std::string_view kNominationKeys[] = {"designId", "branchKey"};

// Checked as an exact key set first; the values are read later, in this order, with barCount read
// as an unsigned integer.
constexpr std::string_view kDatasetKeys[] = {"datasetId", "fingerprintSha256", "asset",
                                             "timeframe", "barCount",          "generator"};
constexpr std::string_view kProofContractKeys[] = {"schema", "fingerprintSha256"};

// Both spans take a leading prefix of the full key arrays, so keys inside a fingerprint must be
// listed before the keys outside it.
constexpr std::span<const std::string_view> kRecordFingerprintKeys(
    kProgramAuthorityRecordKeys, kProgramAuthorityRecordFingerprintKeyCount);
constexpr std::span<const std::string_view> kProgramFingerprintKeys(
    kProgramAuthorityKeys, kProgramAuthorityFingerprintKeyCount);

// Reads members of one stored object under one label and keeps the first
// failure. Each read returns whether it succeeded, so reads joined by && stop
// at the first failing one, in the order they are written.
class MemberReader {
 public:
  // Holds a reference and a view, so the object and the label must outlive the reader.
  MemberReader(const JsonValue& object, std::string_view label) : object_(object), label_(label) {}

  bool text(std::string_view key, std::string& out) {
    // Bounded text; the bound comes from require_bounded_string.
    return take(require_bounded_string(object_, key, label_), out);
  }
  bool sha256(std::string_view key, std::string& out) {
    // Must pass require_program_lowercase_sha256, so a fingerprint in uppercase fails here.
    return take(require_program_lowercase_sha256(object_, key, label_), out);
  }
  bool count(std::string_view key, std::uint64_t& out) {
    return take(require_unsigned_integer(object_, key, label_), out);
  }
  bool flag(std::string_view key, bool& out) {
    return take(require_boolean(object_, key, label_), out);
  }

  // The failure of the read that failed.
  std::unexpected<std::string> failure() { return std::unexpected(std::move(failure_)); }

 private:
  // On failure the error is kept and `out` is left untouched; a later failing read would overwrite
  // it, which the && chains never reach.
  template <class T>
  bool take(RuntimeResult<T> result, T& out) {
    if (!result) {
      failure_ = std::move(result).error();
      return false;
    }
    out = std::move(*result);
    return true;
  }

  const JsonValue& object_;
  std::string_view label_;
  std::string failure_;
};

// The member under `key` of an object whose key set was checked.
const JsonValue& member(const JsonValue& object, std::string_view key) {
  // Dereferences the lookup without a test, so callers pass only keys covered by an earlier
  // require_exact_fields or key check.
  return *object.if_object()->find(key);
}

// `prefix` and 16 digits 0-9 or A-F.
bool is_content_addressed_id(std::string_view text, std::string_view prefix) {
  // With prefix "ARP-" the text must be 20 bytes; "ARP-0123456789ABCDEF" passes, while lowercase
  // hex or a 19-byte text fails.
  return text.size() == prefix.size() + 16 && text.starts_with(prefix) &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

RuntimeResult<AiSearchActor> parse_program_actor(std::string_view text) {
  // Any text parse_native_actor rejects becomes a failure that quotes the text.
  if (const auto actor = parse_native_actor(text)) return *actor;
  return runtime_failure("AI research Program actor " + std::string(text) + " is unsupported.");
}

RuntimeResult<AiSearchBranchDisposition> parse_program_disposition(std::string_view text) {
  if (const auto disposition = parse_native_disposition(text)) return *disposition;
  return runtime_failure("AI research Program branch disposition " + std::string(text) +
                         " is unsupported.");
}

// A bounded text read under `key`, then parsed as an actor.
RuntimeResult<AiSearchActor> read_actor(const JsonValue& object, std::string_view key,
                                        std::string_view label) {
  // The text is bounded before it is parsed, so an over-long actor fails with the bounded-string
  // message, not the unsupported one.
  const auto text = require_bounded_string(object, key, label);
  if (!text) return std::unexpected(text.error());
  return parse_program_actor(*text);
}

// Writes the stored Designs as the design registry and the Program fingerprint
// hold them: each Design object without its `designLockedAt`. For a validated
// Design that is its design registry entry, member for member: every member
// was read and checked to equal the value the entry is built from, and its
// `branches` are the branches' registry forms exactly as stored.
void write_designs_without_lock_times(JsonWriter& writer, const JsonList& designs) {
  // Each element is dereferenced as an object: callers pass only Designs already checked to be
  // objects, either validated or tested in program_fingerprint_contract.
  writer.begin_list();
  for (const JsonValue& design : designs) {
    writer.begin_object();
    for (const JsonMember& m : *design.if_object()) {
      // Members keep their stored order; only the lock time is dropped.
      if (m.key != "designLockedAt") writer.key(m.key).value(m.value);
    }
    writer.end_object();
  }
  writer.end_list();
}

// The global branch registry: for every Design in stored order, every stored
// branch in stored order with the Design's `designId` and
// `designFingerprintSha256` added. A validated branch object is its registry
// form; the two added keys sort together, after "branchKey" and before
// "disposition", with no branch key between them.
std::string global_branch_registry_fingerprint(const JsonList& stored_designs,
                                               std::span<const ProgramDesignAuthority> designs) {
  // The registry is hashed from the stored JSON, not rebuilt from the parsed structs, so it sees
  // the members exactly as stored.
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_list();
    // designs[d] pairs with stored_designs[d] because validate_program_designs appends Designs in
    // stored order.
    for (std::size_t d = 0; d < designs.size(); ++d) {
      for (const JsonValue& branch : *member(stored_designs[d], "branches").if_list()) {
        writer.begin_object();
        bool design_written = false;
        for (const JsonMember& m : *branch.if_object()) {
          // With a branch's members actor, branchFingerprintSha256, branchId, branchKey,
          // disposition, …, the first key above "designId" is "disposition", so both Design keys
          // are written just before it.
          if (!design_written && m.key > "designId") {
            writer.key("designFingerprintSha256").text(designs[d].design_fingerprint_sha256);
            writer.key("designId").text(designs[d].design_id);
            design_written = true;
          }
          writer.key(m.key).value(m.value);
        }
        writer.end_object();
      }
    }
    writer.end_list();
  });
}

// The Program fingerprint: the stored Program cut to its eighteen keys other
// than `researchProgramId` and `fingerprintSha256`, every Design without its
// `designLockedAt`.
RuntimeResult<std::string> program_fingerprint_contract(const JsonValue& program) {
  // A linear search over the contract keys, used once per stored member.
  const auto in_contract = [](std::string_view key) {
    return std::find(kProgramFingerprintKeys.begin(), kProgramFingerprintKeys.end(), key) !=
           kProgramFingerprintKeys.end();
  };
  // Every contract key must be present; the first one missing is named in the failure.
  for (const std::string_view key : kProgramFingerprintKeys) {
    if (program.if_object()->find(key) == nullptr) {
      return runtime_failure(std::string(kContractLabel) + " is missing " + std::string(key) + ".");
    }
  }
  // The Designs must be a list of objects before the writer walks them, since
  // write_designs_without_lock_times dereferences each one as an object.
  const JsonList* designs = member(program, "designs").if_list();
  if (designs == nullptr) return runtime_failure("Program fingerprint Designs are invalid.");
  for (const JsonValue& design : *designs) {
    if (design.if_object() == nullptr) {
      return runtime_failure("Program fingerprint Design is invalid.");
    }
  }
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_object();
    // Walks the stored members in stored order and keeps only contract keys, so a member outside
    // the contract never reaches the hash.
    for (const JsonMember& m : *program.if_object()) {
      if (!in_contract(m.key)) continue;
      writer.key(m.key);
      if (m.key == "designs") {
        write_designs_without_lock_times(writer, *designs);
      } else {
        writer.value(m.value);
      }
    }
    writer.end_object();
  });
}

// ---------------------------------------------------------------------------
// Branches and Designs

RuntimeResult<ProgramBranchAuthority> validate_program_branch_authority(const JsonValue& branch) {
  // The exact key set is checked first, so every member() lookup below finds its key.
  if (auto ok = require_exact_fields(branch, kProgramBranchAuthorityKeys, kBranchLabel); !ok) {
    return std::unexpected(ok.error());
  }
  ProgramBranchAuthority out;

  // No length bound of its own: non-empty and equal to its trimmed form.
  const JsonValue& parent = member(branch, "parentBranchKey");
  // A parent key is either null, for a root branch, or non-empty text with no leading or trailing
  // Unicode white space; " b1" fails because trimming shortens it.
  if (const auto text = parent.if_text();
      text && !text->empty() && trim_unicode_white_space(*text).size() == text->size()) {
    out.parent_branch_key = *text;
  } else if (!parent.is_null()) {
    return runtime_failure("Program branch parent key is invalid.");
  }

  MemberReader read(branch, kBranchLabel);
  // Reads stop at the first failure, whose message is returned, so the order here decides which
  // error a broken branch reports.
  if (!read.text("branchId", out.branch_id) || !read.text("branchKey", out.branch_key) ||
      !read.sha256("hypothesisFingerprintSha256", out.hypothesis_fingerprint_sha256) ||
      !read.sha256("branchFingerprintSha256", out.branch_fingerprint_sha256) ||
      !read.sha256("executionFingerprintSha256", out.execution_fingerprint_sha256) ||
      !read.text("family", out.family) || !read.count("seed", out.seed)) {
    return read.failure();
  }
  const auto actor = read_actor(branch, "actor", kBranchLabel);
  if (!actor) return std::unexpected(actor.error());
  out.actor = *actor;
  // Read as bounded text first, then parsed, so an over-long value and an unknown value give
  // different messages.
  const auto disposition_text = require_bounded_string(branch, "disposition", kBranchLabel);
  if (!disposition_text) return std::unexpected(disposition_text.error());
  const auto disposition = parse_program_disposition(*disposition_text);
  if (!disposition) return std::unexpected(disposition.error());
  out.disposition = *disposition;
  return out;
}

// Every branch in stored order, each validated before its key order and its
// branchId and executionFingerprintSha256 (unique within the Design) are
// checked.
RuntimeResult<void> validate_design_branches(const JsonList& branches,
                                             std::vector<ProgramBranchAuthority>& out) {
  const auto duplicated = [] {
    return runtime_failure("Program Design branch identities are duplicated or unsorted.");
  };
  // Reserved once, since the branch count is bounded by the caller.
  out.reserve(branches.size());
  for (const JsonValue& stored : branches) {
    auto branch = validate_program_branch_authority(stored);
    if (!branch) return std::unexpected(std::move(branch).error());
    // At most 32 branches: a linear search is the cheapest set.
    const bool seen = std::any_of(out.begin(), out.end(), [&](const ProgramBranchAuthority& b) {
      return b.branch_id == branch->branch_id ||
             b.execution_fingerprint_sha256 == branch->execution_fingerprint_sha256;
    });
    // branchKey must be strictly greater than the previous one: "b1","b1" fails as a duplicate and
    // "b2","b1" as unsorted, and strict order also makes every branchKey unique.
    if ((!out.empty() && !(out.back().branch_key < branch->branch_key)) || seen) {
      return duplicated();
    }
    out.push_back(std::move(*branch));
  }

  // The keys are strictly ascending now, so a parent is found by bisection.
  for (const ProgramBranchAuthority& branch : out) {
    if (!branch.parent_branch_key) continue;
    // The strict ascending order checked above is the precondition for this bisection.
    const auto found = std::lower_bound(
        out.begin(), out.end(), *branch.parent_branch_key,
        [](const ProgramBranchAuthority& b, const std::string& key) { return b.branch_key < key; });
    if (found == out.end() || found->branch_key != *branch.parent_branch_key) {
      return runtime_failure("Program Design branch references an unknown parent.");
    }
  }
  return {};
}

// The branch registry fingerprint and the three counts.
RuntimeResult<void> validate_design_accounting(const JsonValue& design, const JsonValue& branches,
                                               ProgramDesignAuthority& out) {
  const auto inconsistent = [] {
    return runtime_failure("Program Design branch accounting is inconsistent.");
  };
  // count is the number of validated branches; measured counts those whose disposition is Measure.
  const std::uint64_t count = out.branches.size();
  const std::uint64_t measured = static_cast<std::uint64_t>(
      std::count_if(out.branches.begin(), out.branches.end(), [](const ProgramBranchAuthority& b) {
        return b.disposition == AiSearchBranchDisposition::Measure;
      }));

  // Each count is read just before it is compared, so a later malformed count is reported only
  // when the earlier checks pass.
  MemberReader read(design, kDesignLabel);
  if (!read.sha256("branchRegistryFingerprintSha256", out.branch_registry_fingerprint_sha256)) {
    return read.failure();
  }
  // A validated branch object holds exactly its registry form, so the stored
  // array is the registry.
  if (out.branch_registry_fingerprint_sha256 != sorted_key_fingerprint(branches)) {
    return inconsistent();
  }
  if (!read.count("rawBranchAttemptCount", out.raw_branch_attempt_count)) return read.failure();
  if (out.raw_branch_attempt_count != count) return inconsistent();
  if (!read.count("measuredBranchCount", out.measured_branch_count)) return read.failure();
  if (out.measured_branch_count != measured) return inconsistent();
  if (!read.count("prunedBeforeBacktestCount", out.pruned_before_backtest_count)) {
    return read.failure();
  }
  // With 5 branches of which 3 are Measure, raw must be 5, measured 3 and pruned 2; a Design with
  // no measured branch fails, and count - measured cannot wrap since measured never exceeds count.
  if (measured == 0 || out.pruned_before_backtest_count != count - measured) {
    return inconsistent();
  }
  return {};
}

}  // namespace

RuntimeResult<void> check_program_authority_id(std::string_view id) {
  // Same form as a Design ID but with the "ARP-" prefix: prefix plus 16 uppercase hex digits.
  if (!is_content_addressed_id(id, "ARP-")) {
    return runtime_failure("AI research Program ID is invalid.");
  }
  return {};
}

// Checks run in a fixed order (key set, ID, lock time, nested key sets, branches, accounting,
// profile, fingerprints, then nested values), and the first failing check gives the message.
RuntimeResult<ProgramDesignAuthority> validate_program_design_authority(const JsonValue& design) {
  if (auto ok = require_exact_fields(design, kProgramDesignAuthorityKeys, kDesignLabel); !ok) {
    return std::unexpected(ok.error());
  }
  ProgramDesignAuthority out;
  MemberReader read(design, kDesignLabel);

  if (!read.text("designId", out.design_id)) return read.failure();
  // A Design ID is "ANR-" plus 16 uppercase hex digits.
  if (!is_content_addressed_id(out.design_id, "ANR-")) {
    return runtime_failure("AI research Program child Design ID is invalid.");
  }
  if (!read.text("designLockedAt", out.design_locked_at)) return read.failure();
  // The parse result is used only as a test; the stored text is kept unchanged.
  if (!parse_rfc3339_date_time(out.design_locked_at)) {
    return runtime_failure("Program Design lockedAt must be one RFC 3339 timestamp.");
  }

  const JsonValue& dataset = member(design, "dataset");
  // Only the nested key sets are checked here; their values are read after the branches and the
  // accounting.
  if (auto ok = require_exact_fields(dataset, kDatasetKeys, kDatasetLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const JsonValue& proof_contract = member(design, "proofContract");
  if (auto ok = require_exact_fields(proof_contract, kProofContractKeys, kProofContractLabel);
      !ok) {
    return std::unexpected(ok.error());
  }

  const JsonValue& branches = member(design, "branches");
  if (branches.if_list() == nullptr) {
    return runtime_failure(std::string(kDesignLabel) + ".branches must be an array.");
  }
  // The branch count must lie between 1 and kProgramBranchMax inclusive.
  if (branches.if_list()->empty() || branches.if_list()->size() > kProgramBranchMax) {
    return runtime_failure("Program Design branch count is outside its bound.");
  }
  // Fills out.branches, which validate_design_accounting then counts.
  if (auto ok = validate_design_branches(*branches.if_list(), out.branches); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = validate_design_accounting(design, branches, out); !ok) {
    return std::unexpected(ok.error());
  }

  if (!read.text("proofProfile", out.proof_profile)) return read.failure();
  // Only these two profiles are accepted.
  if (out.proof_profile != "native_deep_v2" && out.proof_profile != "quick") {
    return runtime_failure("Program Design proof profile is unsupported.");
  }
  if (!read.sha256("designFingerprintSha256", out.design_fingerprint_sha256) ||
      !read.sha256("catalogFingerprintSha256", out.catalog_fingerprint_sha256)) {
    return read.failure();
  }
  MemberReader read_dataset(dataset, kDatasetLabel);
  ProgramDatasetAuthority& d = out.dataset;
  if (!read_dataset.text("datasetId", d.dataset_id) ||
      !read_dataset.sha256("fingerprintSha256", d.fingerprint_sha256) ||
      !read_dataset.text("asset", d.asset) || !read_dataset.text("timeframe", d.timeframe) ||
      !read_dataset.count("barCount", d.bar_count) ||
      !read_dataset.text("generator", d.generator)) {
    return read_dataset.failure();
  }
  MemberReader read_contract(proof_contract, kProofContractLabel);
  if (!read_contract.text("schema", out.proof_contract.schema) ||
      !read_contract.sha256("fingerprintSha256", out.proof_contract.fingerprint_sha256)) {
    return read_contract.failure();
  }
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// The Program and its record

RuntimeResult<void> validate_completeness_attestation(const JsonValue& program,
                                                      AiSearchActor actor) {
  const JsonValue& attestation = member(program, "completenessAttestation");
  // The failure is returned as is, since it already has this function's result type.
  if (auto ok = require_exact_fields(attestation, kCompletenessKeys, kCompletenessLabel); !ok) {
    return ok;
  }
  const auto invalid = [] {
    return runtime_failure("AI research Program completeness attestation is invalid.");
  };
  MemberReader read(attestation, kCompletenessLabel);
  // Each of the two flags must be present, boolean and true.
  for (const std::string_view key : {kCompletenessKeys[0], kCompletenessKeys[1]}) {
    bool flag = false;
    if (!read.flag(key, flag)) return read.failure();
    if (!flag) return invalid();
  }
  const auto attested_by = read_actor(attestation, "attestedBy", kCompletenessLabel);
  if (!attested_by) return std::unexpected(attested_by.error());
  // The attesting actor must be the Program's own actor.
  if (*attested_by != actor) return invalid();
  return {};
}

// Every Design in stored order, each validated before its order, its identity
// uniqueness, its dataset and proof contract and its executable branches are
// checked against the Designs before it.
RuntimeResult<void> validate_program_designs(const JsonList& designs, ProgramAuthority& out) {
  // At most 8 Designs of 32 branches: a linear search is the cheapest set.
  std::vector<std::string_view> execution_fingerprints;
  // Reserving here keeps out.designs from reallocating during the loop while the views in
  // execution_fingerprints point into branches of Designs already appended.
  out.designs.reserve(designs.size());
  for (const JsonValue& stored : designs) {
    auto design = validate_program_design_authority(stored);
    if (!design) return std::unexpected(std::move(design).error());
    // Design fingerprints must differ across the Program.
    const bool repeated_fingerprint =
        std::any_of(out.designs.begin(), out.designs.end(), [&](const ProgramDesignAuthority& d) {
          return d.design_fingerprint_sha256 == design->design_fingerprint_sha256;
        });
    // designId must be strictly ascending, as branchKey is within a Design.
    if ((!out.designs.empty() && !(out.designs.back().design_id < design->design_id)) ||
        repeated_fingerprint) {
      return runtime_failure("AI research Program Design identities are duplicated or unsorted.");
    }
    // Every Design must name the same dataset fingerprint and proof contract fingerprint as the
    // Program, which validate_program reads before calling here.
    if (design->dataset.fingerprint_sha256 != out.dataset_fingerprint_sha256 ||
        design->proof_contract.fingerprint_sha256 != out.proof_contract_fingerprint_sha256) {
      return runtime_failure(
          "AI research Program child Design uses a foreign dataset or proof contract.");
    }
    out.designs.push_back(std::move(*design));
    // Within a Design the execution fingerprints were already unique; this extends the rule across
    // Designs, checking each branch against every branch before it.
    for (const ProgramBranchAuthority& branch : out.designs.back().branches) {
      if (std::find(execution_fingerprints.begin(), execution_fingerprints.end(),
                    branch.execution_fingerprint_sha256) != execution_fingerprints.end()) {
        return runtime_failure("AI research Program contains duplicate executable branches.");
      }
      execution_fingerprints.push_back(branch.execution_fingerprint_sha256);
    }
  }
  return {};
}

// The four counts are read first, then compared with the Designs.
RuntimeResult<void> validate_program_accounting(const JsonValue& program, ProgramAuthority& out) {
  // designCount is only compared, never stored.
  std::uint64_t design_count = 0;
  MemberReader read(program, kProgramLabel);
  if (!read.count("rawBranchAttemptCount", out.raw_branch_attempt_count) ||
      !read.count("measuredBranchCount", out.measured_branch_count) ||
      !read.count("prunedBeforeBacktestCount", out.pruned_before_backtest_count) ||
      !read.count("designCount", design_count)) {
    return read.failure();
  }
  // With Designs of 4 and 6 branches the Program's raw count must be 10, and that total must not
  // exceed kProgramBranchMax.
  std::uint64_t branches = 0, measured = 0, pruned = 0;
  for (const ProgramDesignAuthority& design : out.designs) {
    // branches.size() equals each Design's raw count, which validate_design_accounting has already
    // checked.
    branches += design.branches.size();
    measured += design.measured_branch_count;
    pruned += design.pruned_before_backtest_count;
  }
  if (design_count != out.designs.size() || out.raw_branch_attempt_count != branches ||
      out.measured_branch_count != measured || out.pruned_before_backtest_count != pruned ||
      out.raw_branch_attempt_count > kProgramBranchMax) {
    return runtime_failure("AI research Program branch accounting is inconsistent.");
  }
  return {};
}

// Both stored registry fingerprints are compared with ones recomputed from the stored Designs.
RuntimeResult<void> validate_registries(const JsonValue& program, const JsonList& stored_designs,
                                        const ProgramAuthority& out) {
  const auto inconsistent = [] {
    return runtime_failure("AI research Program registry fingerprint is inconsistent.");
  };
  std::string stored;
  MemberReader read(program, kProgramLabel);
  // `stored` is reused for the second fingerprint once the first comparison has passed.
  if (!read.sha256("designRegistryFingerprintSha256", stored)) return read.failure();
  if (stored != json_fingerprint([&stored_designs](JsonWriter& writer) {
        write_designs_without_lock_times(writer, stored_designs);
      })) {
    return inconsistent();
  }
  if (!read.sha256("globalBranchRegistryFingerprintSha256", stored)) return read.failure();
  // out.designs must be parallel to stored_designs, which validate_program_designs ensures.
  if (stored != global_branch_registry_fingerprint(stored_designs, out.designs)) {
    return inconsistent();
  }
  return {};
}

RuntimeResult<void> validate_review_nomination(const JsonValue& program, ProgramAuthority& out) {
  const JsonValue& nomination = member(program, "reviewNomination");
  // A null nomination is valid and leaves review_nomination unset.
  if (nomination.is_null()) return {};
  if (nomination.if_object() == nullptr) {
    return runtime_failure("AI research Program review nomination is invalid.");
  }
  // The key set is checked after the object test, so a non-object gets the nomination-invalid
  // message.
  if (auto ok = require_exact_fields(nomination, kNominationKeys, kNominationLabel); !ok) return ok;
  AiResearchProgramReviewNomination nominated;
  MemberReader read(nomination, kNominationLabel);
  if (!read.text("designId", nominated.design_id) ||
      !read.text("branchKey", nominated.branch_key)) {
    return read.failure();
  }
  // Design IDs are unique, so at most one Design can hold the branch.
  const auto holds_nominated_branch = [&nominated](const ProgramDesignAuthority& d) {
    return d.design_id == nominated.design_id &&
           std::any_of(d.branches.begin(), d.branches.end(), [&](const ProgramBranchAuthority& b) {
             return b.branch_key == nominated.branch_key &&
                    b.disposition == AiSearchBranchDisposition::Measure;
           });
  };
  if (std::none_of(out.designs.begin(), out.designs.end(), holds_nominated_branch)) {
    return runtime_failure(
        "AI research Program review nomination is not one measured locked branch.");
  }
  out.review_nomination = std::move(nominated);
  return {};
}

// Each flag is read and judged before the next is read.
RuntimeResult<void> validate_program_policy(const JsonValue& program) {
  const JsonValue& policy = member(program, "policy");
  if (auto ok = require_exact_fields(policy, kProgramPolicyKeys, kPolicyLabel); !ok) return ok;
  MemberReader read(policy, kPolicyLabel);
  // The first kProgramPolicyTrueFlagCount keys must be true and every later key false; with a
  // true-flag count of 2, keys 0 and 1 must be true and keys from 2 on false.
  for (std::size_t at = 0; at < std::size(kProgramPolicyKeys); ++at) {
    const bool required = at < kProgramPolicyTrueFlagCount;
    bool flag = false;
    if (!read.flag(kProgramPolicyKeys[at], flag)) return read.failure();
    if (flag != required) {
      // The failure names the flag and the value it must take.
      return runtime_failure("AI research Program policy " + std::string(kProgramPolicyKeys[at]) +
                             (required ? " must be true." : " must be false."));
    }
  }
  return {};
}

// The Program up to and including its fingerprint and ID.
RuntimeResult<ProgramAuthority> validate_program(const JsonValue& program) {
  // Each check below returns at its first failure, so this order decides which error a broken
  // Program reports.
  if (auto ok = require_exact_fields(program, kProgramAuthorityKeys, kProgramLabel); !ok) {
    return std::unexpected(ok.error());
  }
  ProgramAuthority out;
  MemberReader read(program, kProgramLabel);
  std::string schema;
  if (!read.text("schema", schema)) return read.failure();
  // The schema must match exactly.
  if (schema != kProgramAuthoritySchema) {
    return runtime_failure("AI research Program authority schema is unsupported.");
  }
  if (!read.text("researchProgramId", out.research_program_id)) return read.failure();
  if (auto ok = check_program_authority_id(out.research_program_id); !ok) {
    return std::unexpected(ok.error());
  }
  if (!read.text("objective", out.objective)) return read.failure();
  // The bound is in bytes, since size() counts bytes, not characters.
  if (out.objective.size() < kProgramObjectiveMinBytes ||
      out.objective.size() > kProgramObjectiveMaxBytes) {
    return runtime_failure("AI research Program objective is outside its bound.");
  }
  if (!read.sha256("objectiveFingerprintSha256", out.objective_fingerprint_sha256)) {
    return read.failure();
  }
  // The objective fingerprint is taken over a one-member object {"objective": text}, not over the
  // bare text.
  const std::string objective_fingerprint = json_fingerprint([&out](JsonWriter& writer) {
    writer.begin_object();
    writer.key("objective").text(out.objective);
    writer.end_object();
  });
  if (out.objective_fingerprint_sha256 != objective_fingerprint) {
    return runtime_failure("AI research Program objective fingerprint is inconsistent.");
  }
  const auto actor = read_actor(program, "actor", kProgramLabel);
  if (!actor) return std::unexpected(actor.error());
  out.actor = *actor;
  if (auto ok = validate_completeness_attestation(program, out.actor); !ok) {
    return std::unexpected(ok.error());
  }

  if (!read.count("minimumPairOverlap", out.minimum_pair_overlap)) return read.failure();
  // Both ends of the overlap bound are inclusive.
  if (out.minimum_pair_overlap < kProgramMinimumPairOverlapMin ||
      out.minimum_pair_overlap > kProgramMinimumPairOverlapMax) {
    return runtime_failure("AI research Program overlap bound is invalid.");
  }
  bool holdout_used = false;
  if (!read.flag("holdoutUsedForProgramSelection", holdout_used)) return read.failure();
  // The flag must be present, boolean and false.
  if (holdout_used) return runtime_failure("AI research Program used holdout for selection.");
  if (!read.sha256("datasetFingerprintSha256", out.dataset_fingerprint_sha256) ||
      !read.sha256("proofContractFingerprintSha256", out.proof_contract_fingerprint_sha256)) {
    return read.failure();
  }

  // require_array yields a pointer to the list, hence the double dereference below.
  const auto designs = require_array(program, "designs", kProgramLabel);
  if (!designs) return std::unexpected(designs.error());
  // The Design count must lie between 1 and kProgramDesignMax inclusive.
  if ((*designs)->empty() || (*designs)->size() > kProgramDesignMax) {
    return runtime_failure("AI research Program Design count is outside its bound.");
  }
  // Order matters: the accounting sums out.designs, the registries need out.designs parallel to
  // the stored list, and the nomination searches out.designs.
  if (auto ok = validate_program_designs(**designs, out); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_program_accounting(program, out); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_registries(program, **designs, out); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = validate_review_nomination(program, out); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_program_policy(program); !ok) return std::unexpected(ok.error());

  if (!read.sha256("fingerprintSha256", out.fingerprint_sha256)) return read.failure();
  const auto fingerprint = program_fingerprint_contract(program);
  if (!fingerprint) return std::unexpected(fingerprint.error());
  // The ID must equal content_addressed_id("ARP-", fingerprint), so a record whose ID was copied
  // from another Program fails here even if every other check passed.
  if (out.fingerprint_sha256 != *fingerprint ||
      out.research_program_id != content_addressed_id("ARP-", *fingerprint)) {
    return runtime_failure("AI research Program fingerprint does not match its content.");
  }
  return out;
}

}  // namespace

// The Program inside is validated first, then the record's own identity and fingerprint members.
RuntimeResult<ProgramAuthorityRecord> validate_program_authority_record(const JsonValue& record) {
  if (auto ok = require_exact_fields(record, kProgramAuthorityRecordKeys, kRecordLabel); !ok) {
    return std::unexpected(ok.error());
  }
  MemberReader read(record, kRecordLabel);
  std::string schema;
  if (!read.text("schema", schema)) return read.failure();
  if (schema != kProgramAuthorityRecordSchema) {
    return runtime_failure("AI research Program authority record schema is unsupported.");
  }
  // A failure inside the Program is returned before any further record member is read.
  auto program = validate_program(member(record, "program"));
  if (!program) return std::unexpected(std::move(program).error());

  ProgramAuthorityRecord out;
  out.program = std::move(*program);
  // The lock time is checked only as a timestamp; it is kept as stored text.
  if (!read.text("lockedAt", out.locked_at)) return read.failure();
  if (!parse_rfc3339_date_time(out.locked_at)) {
    return runtime_failure("Program authority record lockedAt must be one RFC 3339 timestamp.");
  }
  const auto identity_inconsistent = [] {
    return runtime_failure("AI research Program authority record identity is inconsistent.");
  };
  if (!read.text("researchProgramId", out.research_program_id)) return read.failure();
  // The record's ID and Program fingerprint must mirror those of the validated Program.
  if (out.research_program_id != out.program.research_program_id) return identity_inconsistent();
  if (!read.sha256("programFingerprintSha256", out.program_fingerprint_sha256)) {
    return read.failure();
  }
  if (out.program_fingerprint_sha256 != out.program.fingerprint_sha256) {
    return identity_inconsistent();
  }

  // The record fingerprint is a projection over the leading
  // kProgramAuthorityRecordFingerprintKeyCount record keys, computed before the stored value is
  // read.
  const auto fingerprint = projected_fingerprint(record, kRecordFingerprintKeys, kRecordLabel);
  if (!fingerprint) return std::unexpected(fingerprint.error());
  if (!read.sha256("recordFingerprintSha256", out.record_fingerprint_sha256)) {
    return read.failure();
  }
  if (out.record_fingerprint_sha256 != *fingerprint) {
    return runtime_failure("AI research Program authority record fingerprint is inconsistent.");
  }
  // Only their form: the native stores may have changed since the lock.
  if (!read.sha256("designStoreFingerprintSha256AtLock",
                   out.design_store_fingerprint_sha256_at_lock) ||
      !read.sha256("lineageStoreFingerprintSha256AtLock",
                   out.lineage_store_fingerprint_sha256_at_lock)) {
    // Both are checked only as lowercase SHA-256 text.
    return read.failure();
  }
  return out;
}

}  // namespace quorvane
