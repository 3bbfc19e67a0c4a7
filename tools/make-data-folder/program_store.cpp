// Builds and seals Program authority stores.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"
#include "platform/platform.h"

namespace quorvane {

using namespace data_folder;

namespace {

// Each span is a prefix of its key array whose length is the matching count constant. The record
// fingerprint, the Program fingerprint and the Design registry entries each cover only the first
// keys of their array.
constexpr std::span<const std::string_view> kRecordFingerprintKeys(
    kProgramAuthorityRecordKeys, kProgramAuthorityRecordFingerprintKeyCount);
constexpr std::span<const std::string_view> kProgramFingerprintKeys(
    kProgramAuthorityKeys, kProgramAuthorityFingerprintKeyCount);
constexpr std::span<const std::string_view> kDesignRegistryKeys(kProgramDesignAuthorityKeys,
                                                                kProgramDesignRegistryKeyCount);

// Builds the policy object with one boolean per policy key. The first kProgramPolicyTrueFlagCount
// keys are true and the rest are false, so with five keys and a count of two, keys 0 and 1 are
// true and keys 2 to 4 are false.
JsonValue policy_value() {
  std::vector<JsonMember> flags;
  for (std::size_t at = 0; at < std::size(kProgramPolicyKeys); ++at) {
    flags.push_back({std::string(kProgramPolicyKeys[at]),
                     JsonValue::boolean(at < kProgramPolicyTrueFlagCount)});
  }
  return object_of(std::move(flags));
}

// One Design as the Program holds it, copied from its design record; its
// counts and branch registry fingerprint follow from its branches.
JsonValue program_design(const JsonValue& record) {
  const JsonValue& design = member(record, "design");
  const JsonValue& contract = member(design, "proofContract");
  JsonList branches;
  // Assumes the record's design holds a branches list. Each branch is cut down to the Program's
  // branch authority keys in its original order.
  for (const JsonValue& branch : *member(design, "branches").if_list()) {
    branches.push_back(projection(branch, kProgramBranchAuthorityKeys));
  }
  JsonValue program_design = object_of({
      {"designId", member(record, "designId")},
      {"designFingerprintSha256", member(record, "designFingerprintSha256")},
      {"designLockedAt", member(record, "lockedAt")},
      {"catalogFingerprintSha256", member(record, "catalogFingerprintSha256")},
      {"dataset", member(contract, "dataset")},
      {"proofContract",
       object_of({{"schema", member(contract, "schema")},
                  {"fingerprintSha256", member(contract, "proofContractFingerprintSha256")}})},
      {"branches", JsonValue::list(std::move(branches))},
  });
  // The native runtime reads a Design without a textual proof profile as
  // "quick", and so does the Program's copy.
  const JsonValue* profile = design.if_object()->find("proofProfile");
  set(program_design, "proofProfile",
      profile != nullptr && profile->if_text() ? *profile : text("quick"));
  // The accounting fields are not set here; seal_design_accounting adds them once the Design sits
  // in the Program.
  return program_design;
}

// The counts and the branch registry fingerprint of one Program Design.
void seal_design_accounting(JsonValue& design) {
  const JsonList& branches = *member(design, "branches").if_list();
  // All counts are taken before the first set below, while `branches` still refers to the Design's
  // list.
  const std::uint64_t count = branches.size();
  // For example, five branches of which three have disposition "measure" give
  // rawBranchAttemptCount 5, measuredBranchCount 3 and prunedBeforeBacktestCount 2.
  const std::uint64_t measured = static_cast<std::uint64_t>(std::count_if(
      branches.begin(), branches.end(),
      [](const JsonValue& branch) { return text_member(branch, "disposition") == "measure"; }));
  const std::string registry_fingerprint = sorted_key_fingerprint(member(design, "branches"));
  // Inserting moves the Design's members, `branches` among them.
  set(design, "rawBranchAttemptCount", JsonValue::unsigned_int(count));
  set(design, "measuredBranchCount", JsonValue::unsigned_int(measured));
  set(design, "prunedBeforeBacktestCount", JsonValue::unsigned_int(count - measured));
  set(design, "branchRegistryFingerprintSha256", text(registry_fingerprint));
}

// The Program's counts and registry fingerprints, its Designs' first.
void seal_program_accounting(JsonValue& program) {
  // Designs are sealed first because the Program totals below are summed from each Design's own
  // counts.
  edit_json(program, {"designs"}, [](JsonValue& designs) {
    for (JsonValue& design : *designs.if_list()) seal_design_accounting(design);
  });
  const JsonList& designs = *member(program, "designs").if_list();
  const std::uint64_t design_count = designs.size();
  std::uint64_t branches = 0, measured = 0, pruned = 0;
  JsonList design_registry, global_registry;
  for (const JsonValue& design : designs) {
    branches += *member(design, "rawBranchAttemptCount").if_unsigned();
    measured += *member(design, "measuredBranchCount").if_unsigned();
    pruned += *member(design, "prunedBeforeBacktestCount").if_unsigned();
    design_registry.push_back(projection(design, kDesignRegistryKeys));
    // Each entry is taken by value, so the designId and designFingerprintSha256 tags go only into
    // the global registry and not into the Design's own branches. With two Designs of three
    // branches each, the global registry holds six tagged entries and designCount is 2.
    for (JsonValue entry : *member(design, "branches").if_list()) {
      set(entry, "designId", member(design, "designId"));
      set(entry, "designFingerprintSha256", member(design, "designFingerprintSha256"));
      global_registry.push_back(std::move(entry));
    }
  }
  // Inserting moves the Program's members, `designs` among them.
  set(program, "designCount", JsonValue::unsigned_int(design_count));
  set(program, "rawBranchAttemptCount", JsonValue::unsigned_int(branches));
  set(program, "measuredBranchCount", JsonValue::unsigned_int(measured));
  set(program, "prunedBeforeBacktestCount", JsonValue::unsigned_int(pruned));
  set(program, "designRegistryFingerprintSha256",
      text(sorted_key_fingerprint(JsonValue::list(std::move(design_registry)))));
  set(program, "globalBranchRegistryFingerprintSha256",
      text(sorted_key_fingerprint(JsonValue::list(std::move(global_registry)))));
}

// The Program fingerprint over its eighteen keys, every Design without its
// lock time, and the researchProgramId derived from it.
void seal_program_identity(JsonValue& program) {
  // Accounting must already have run, so any counts or registry fingerprints among the projected
  // keys hold their sealed values.
  JsonValue contract = projection(program, kProgramFingerprintKeys);
  JsonList designs;
  for (const JsonValue& design : *member(program, "designs").if_list()) {
    designs.push_back(projection(design, kDesignRegistryKeys));
  }
  set(contract, "designs", JsonValue::list(std::move(designs)));
  // Fingerprints the contract and sets researchProgramId on the Program with the "ARP-" prefix.
  seal_identity(program, contract, "researchProgramId", "ARP-");
}

SealedProgram sealed_program(JsonValue record) {
  SealedProgram sealed;
  // All three texts are read before `record` is moved into the result; reading them after the move
  // would find a moved-from value.
  sealed.research_program_id = text_member(record, "researchProgramId");
  sealed.fingerprint_sha256 = text_member(record, "programFingerprintSha256");
  sealed.record_fingerprint_sha256 = text_member(record, "recordFingerprintSha256");
  sealed.record = std::move(record);
  return sealed;
}

}  // namespace

SealedProgram seal_program(const ProgramDescription& p, const DesignRecordsByName& records) {
  const auto record_of = [&](const std::string& name) -> const JsonValue& {
    const auto found = records.find(name);
    if (found == records.end()) {
      abnormal_stop("Program " + p.name + " names the unknown Design " + name);
    }
    return found->second;
  };
  // An empty Design list is refused here because `designs.front()` below needs at least one
  // Design.
  if (p.designs.empty()) abnormal_stop("Program " + p.name + " names no Design");

  JsonList designs;
  for (const std::string& name : p.designs) designs.push_back(program_design(record_of(name)));
  // Sorting by designId makes the Program and its fingerprints independent of the order in which
  // the description lists its Designs.
  std::sort(designs.begin(), designs.end(), [](const JsonValue& a, const JsonValue& b) {
    return text_member(a, "designId") < text_member(b, "designId");
  });
  JsonValue nomination;
  // Without a nomination the member keeps a default-constructed JsonValue. With one, its designId
  // comes from the named Design's record through record_of, so an unknown name stops there too.
  if (p.review_nomination) {
    nomination =
        object_of({{"designId", member(record_of(p.review_nomination->design), "designId")},
                   {"branchKey", text(p.review_nomination->branch_key)}});
  }
  const std::string_view actor = ai_search_actor_text(p.actor);
  // After the sort this is the Design with the smallest designId. The Program's dataset and proof
  // contract fingerprints are copied from it alone.
  const JsonValue& first = designs.front();
  JsonValue program = object_of({
      {"schema", text(kProgramAuthoritySchema)},
      {"objective", text(p.objective)},
      {"objectiveFingerprintSha256",
       text(sorted_key_fingerprint(object_of({{"objective", text(p.objective)}})))},
      {"actor", text(actor)},
      {"completenessAttestation",
       object_of({{"allDesignsDeclaredBeforeFirstProof", JsonValue::boolean(true)},
                  {"allBranchSetsLockedBeforeFirstProof", JsonValue::boolean(true)},
                  {"attestedBy", text(actor)}})},
      {"minimumPairOverlap", JsonValue::unsigned_int(p.minimum_pair_overlap)},
      {"reviewNomination", std::move(nomination)},
      {"holdoutUsedForProgramSelection", JsonValue::boolean(false)},
      {"datasetFingerprintSha256", member(member(first, "dataset"), "fingerprintSha256")},
      {"proofContractFingerprintSha256",
       member(member(first, "proofContract"), "fingerprintSha256")},
      {"designs", JsonValue::list(std::move(designs))},
      {"policy", policy_value()},
  });
  // Accounting comes before identity so that the identity fingerprint sees the sealed counts.
  seal_program_accounting(program);
  seal_program_identity(program);

  JsonValue record = object_of({
      {"schema", text(kProgramAuthorityRecordSchema)},
      {"lockedAt", text(p.locked_at)},
      {"designStoreFingerprintSha256AtLock", text(p.design_store_fingerprint_sha256_at_lock)},
      {"lineageStoreFingerprintSha256AtLock", text(p.lineage_store_fingerprint_sha256_at_lock)},
      {"program", std::move(program)},
  });
  // sealed_program reads researchProgramId and both fingerprints from the record itself, so this
  // reseal must run before it.
  reseal_program_authority_record(record);
  return sealed_program(std::move(record));
}

JsonValue seal_program_authority_store(std::span<const ProgramDescription> programs,
                                       const DesignRecordsByName& designs) {
  std::vector<SealedProgram> sealed;
  for (const ProgramDescription& program : programs) {
    sealed.push_back(seal_program(program, designs));
  }
  // Stores list their records ordered by researchProgramId, whatever order the descriptions arrive
  // in.
  std::sort(sealed.begin(), sealed.end(), [](const SealedProgram& a, const SealedProgram& b) {
    return a.research_program_id < b.research_program_id;
  });
  std::vector<JsonValue> records;
  // Moves each record out of its SealedProgram; the sealed entries are not used afterwards.
  for (SealedProgram& program : sealed) records.push_back(std::move(program.record));
  return program_authority_store(std::move(records));
}

JsonValue program_authority_store(std::vector<JsonValue> records) {
  return sealed_store(kProgramAuthorityStoreSchema, std::move(records));
}

// Recomputes the Design and Program counts and registry fingerprints after the branches or Designs
// of a sealed record have been edited. The identity and record fingerprints stay stale until
// reseal_program_authority_record runs.
void reseal_program_accounting(JsonValue& record) {
  edit_json(record, {"program"}, seal_program_accounting);
}

void reseal_program_authority_record(JsonValue& record) {
  // The Program identity is refreshed first because the record reseal takes researchProgramId and
  // programFingerprintSha256 from the Program.
  seal_program_identity(member(record, "program"));
  reseal_record(record, "program", "researchProgramId", "programFingerprintSha256",
                kRecordFingerprintKeys);
}

void reseal_program_authority_store(JsonValue& store) { reseal_store(store); }

std::expected<std::string, std::string> write_program_authority_store(
    const std::string& data_folder, const JsonValue& store) {
  // Writes the store under kProgramAuthorityStoreFileName in the given folder and passes back
  // write_store's string result or error text.
  return write_store(data_folder, kProgramAuthorityStoreFileName, store);
}

}  // namespace quorvane
