// Builds and seals Program authority stores, and maps a description's Programs
// onto Program descriptions.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"
#include "platform/platform.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

constexpr std::span<const std::string_view> kRecordFingerprintKeys(
    kProgramAuthorityRecordKeys, kProgramAuthorityRecordFingerprintKeyCount);
constexpr std::span<const std::string_view> kProgramFingerprintKeys(
    kProgramAuthorityKeys, kProgramAuthorityFingerprintKeyCount);
constexpr std::span<const std::string_view> kDesignRegistryKeys(kProgramDesignAuthorityKeys,
                                                                kProgramDesignRegistryKeyCount);

using data_folder::object_of;
using data_folder::projection;
using data_folder::text;

const JsonValue& member(const JsonValue& object, std::string_view key) {
  const JsonValue* found = object.if_object()->find(key);
  if (found == nullptr) abnormal_stop("sealing a Program: missing member " + std::string(key));
  return *found;
}

const std::string& text_member(const JsonValue& object, std::string_view key) {
  const std::string* text = member(object, key).if_text();
  if (text == nullptr)
    abnormal_stop("sealing a Program: member " + std::string(key) + " is no text");
  return *text;
}

void set(JsonValue& object, std::string_view key, JsonValue value) {
  object.if_object()->insert(std::string(key), std::move(value));
}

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
      profile != nullptr && profile->if_text() != nullptr ? *profile : text("quick"));
  return program_design;
}

// The counts and the branch registry fingerprint of one Program Design.
void seal_design_accounting(JsonValue& design) {
  const JsonList& branches = *member(design, "branches").if_list();
  const std::uint64_t count = branches.size();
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
  JsonValue contract = projection(program, kProgramFingerprintKeys);
  JsonList designs;
  for (const JsonValue& design : *member(program, "designs").if_list()) {
    designs.push_back(projection(design, kDesignRegistryKeys));
  }
  set(contract, "designs", JsonValue::list(std::move(designs)));
  const std::string fingerprint = sorted_key_fingerprint(contract);
  set(program, "fingerprintSha256", text(fingerprint));
  set(program, "researchProgramId", text(content_addressed_id("ARP-", fingerprint)));
}

SealedProgram sealed_program(JsonValue record) {
  SealedProgram sealed;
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
  if (p.designs.empty()) abnormal_stop("Program " + p.name + " names no Design");

  JsonList designs;
  for (const std::string& name : p.designs) designs.push_back(program_design(record_of(name)));
  std::sort(designs.begin(), designs.end(), [](const JsonValue& a, const JsonValue& b) {
    return text_member(a, "designId") < text_member(b, "designId");
  });
  JsonValue nomination;
  if (p.review_nomination) {
    nomination =
        object_of({{"designId", member(record_of(p.review_nomination->design), "designId")},
                   {"branchKey", text(p.review_nomination->branch_key)}});
  }
  const std::string_view actor = ai_search_actor_text(p.actor);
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
  seal_program_accounting(program);
  seal_program_identity(program);

  JsonValue record = object_of({
      {"schema", text(kProgramAuthorityRecordSchema)},
      {"lockedAt", text(p.locked_at)},
      {"designStoreFingerprintSha256AtLock", text(p.design_store_fingerprint_sha256_at_lock)},
      {"lineageStoreFingerprintSha256AtLock", text(p.lineage_store_fingerprint_sha256_at_lock)},
      {"program", std::move(program)},
  });
  reseal_program_authority_record(record);
  return sealed_program(std::move(record));
}

JsonValue seal_program_authority_store(std::span<const ProgramDescription> programs,
                                       const DesignRecordsByName& designs) {
  std::vector<SealedProgram> sealed;
  for (const ProgramDescription& program : programs) {
    sealed.push_back(seal_program(program, designs));
  }
  std::sort(sealed.begin(), sealed.end(), [](const SealedProgram& a, const SealedProgram& b) {
    return a.research_program_id < b.research_program_id;
  });
  std::vector<JsonValue> records;
  for (SealedProgram& program : sealed) records.push_back(std::move(program.record));
  return program_authority_store(std::move(records));
}

JsonValue program_authority_store(std::vector<JsonValue> records) {
  JsonValue store = object_of({{"schema", text(kProgramAuthorityStoreSchema)},
                               {"version", JsonValue::unsigned_int(1)},
                               {"records", JsonValue::list(std::move(records))}});
  reseal_program_authority_store(store);
  return store;
}

void reseal_program_accounting(JsonValue& record) {
  edit_json(record, {"program"}, seal_program_accounting);
}

void reseal_program_authority_record(JsonValue& record) {
  edit_json(record, {"program"}, seal_program_identity);
  // Copies: inserting into the record moves its members.
  JsonValue id = member(member(record, "program"), "researchProgramId");
  JsonValue fingerprint = member(member(record, "program"), "fingerprintSha256");
  set(record, "researchProgramId", std::move(id));
  set(record, "programFingerprintSha256", std::move(fingerprint));
  set(record, "recordFingerprintSha256",
      text(sorted_key_fingerprint(projection(record, kRecordFingerprintKeys))));
}

void reseal_program_authority_store(JsonValue& store) {
  set(store, "storeFingerprintSha256",
      text(sorted_key_fingerprint(projection(store, kStoreFingerprintKeys))));
}

std::expected<std::string, std::string> write_program_authority_store(
    const std::string& data_folder, const JsonValue& store) {
  const std::string path = join_path(data_folder, kProgramAuthorityStoreFileName);
  if (auto written = data_folder::write_file_bytes(path, canonical_json(store)); !written) {
    return std::unexpected(written.error());
  }
  return path;
}

// ---------------------------------------------------------------------------
// The description's Programs

namespace {

using Mapped = std::expected<void, std::string>;

std::unexpected<std::string> refused(const std::string& where, std::string_view what) {
  return std::unexpected(where + " " + std::string(what));
}

// `object` holds exactly `keys`.
Mapped check_keys(const JsonValue& object, std::span<const std::string_view> keys,
                  const std::string& where) {
  if (object.if_object() == nullptr) return refused(where, "must be an object.");
  for (const std::string_view key : keys) {
    if (object.if_object()->find(key) == nullptr) {
      return refused(where, "is missing " + std::string(key) + ".");
    }
  }
  for (const JsonMember& m : *object.if_object()) {
    if (std::find(keys.begin(), keys.end(), m.key) == keys.end()) {
      return refused(where, "has the unknown key " + m.key + ".");
    }
  }
  return {};
}

// Reads the members of one description object under `where`.
class DescriptionReader {
 public:
  DescriptionReader(const JsonValue& object, std::string where)
      : object_(object), where_(std::move(where)) {}

  Mapped text(std::string_view key, std::string& out) const {
    const std::string* value = member(object_, key).if_text();
    if (value == nullptr) return refused(at(key), "must be a text.");
    out = *value;
    return {};
  }
  Mapped sha256(std::string_view key, std::string& out) const {
    if (auto ok = text(key, out); !ok) return ok;
    if (!is_lowercase_sha256_hex(out)) return refused(at(key), "must be a lowercase SHA-256.");
    return {};
  }
  Mapped integer(std::string_view key, std::uint64_t& out) const {
    const std::uint64_t* value = member(object_, key).if_unsigned();
    if (value == nullptr) return refused(at(key), "must be an unsigned integer.");
    out = *value;
    return {};
  }
  Mapped actor(std::string_view key, AiSearchActor& out) const {
    std::string value;
    if (auto ok = text(key, value); !ok) return ok;
    const auto found = std::find(kAiSearchActorTexts.begin(), kAiSearchActorTexts.end(), value);
    if (found == kAiSearchActorTexts.end()) return refused(at(key), "must be an actor.");
    out = static_cast<AiSearchActor>(found - kAiSearchActorTexts.begin());
    return {};
  }
  std::string at(std::string_view key) const { return where_ + "." + std::string(key); }

 private:
  const JsonValue& object_;
  std::string where_;
};

constexpr std::string_view kProgramKeys[] = {
    "name",
    "objective",
    "actor",
    "minimumPairOverlap",
    "reviewNomination",
    "designs",
    "lockedAt",
    "designStoreFingerprintSha256AtLock",
    "lineageStoreFingerprintSha256AtLock",
};
constexpr std::string_view kNominationKeys[] = {"design", "branchKey"};

Mapped map_program_designs(const JsonValue& names, std::span<const std::string> design_names,
                           const std::string& where, std::vector<std::string>& out) {
  if (names.if_list() == nullptr || names.if_list()->empty()) {
    return refused(where, "must be a non-empty list of Design names.");
  }
  for (const JsonValue& name : *names.if_list()) {
    const std::string* text = name.if_text();
    if (text == nullptr) return refused(where, "must be a non-empty list of Design names.");
    if (std::find(design_names.begin(), design_names.end(), *text) == design_names.end()) {
      return refused(where, "names the unknown Design " + *text + ".");
    }
    if (std::find(out.begin(), out.end(), *text) != out.end()) {
      return refused(where, "names the Design " + *text + " twice.");
    }
    out.push_back(*text);
  }
  return {};
}

Mapped map_nomination(const JsonValue& value, const std::string& where, ProgramDescription& out) {
  if (value.is_null()) return {};
  if (auto ok = check_keys(value, kNominationKeys, where); !ok) return ok;
  const DescriptionReader read(value, where);
  ProgramNominationDescription nomination;
  if (auto ok = read.text("design", nomination.design); !ok) return ok;
  if (auto ok = read.text("branchKey", nomination.branch_key); !ok) return ok;
  if (std::find(out.designs.begin(), out.designs.end(), nomination.design) == out.designs.end()) {
    return refused(read.at("design"), "must name one of the Program's Designs.");
  }
  out.review_nomination = std::move(nomination);
  return {};
}

std::expected<ProgramDescription, std::string> map_program(
    const JsonValue& value, std::span<const std::string> design_names, const std::string& where) {
  if (auto ok = check_keys(value, kProgramKeys, where); !ok) return std::unexpected(ok.error());
  const DescriptionReader read(value, where);
  ProgramDescription out;
  if (auto ok = read.text("name", out.name); !ok) return std::unexpected(ok.error());
  if (auto ok = read.text("objective", out.objective); !ok) return std::unexpected(ok.error());
  if (auto ok = read.actor("actor", out.actor); !ok) return std::unexpected(ok.error());
  if (auto ok = read.integer("minimumPairOverlap", out.minimum_pair_overlap); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = map_program_designs(member(value, "designs"), design_names, read.at("designs"),
                                    out.designs);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = map_nomination(member(value, "reviewNomination"), read.at("reviewNomination"), out);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = read.text("lockedAt", out.locked_at); !ok) return std::unexpected(ok.error());
  if (auto ok = read.sha256("designStoreFingerprintSha256AtLock",
                            out.design_store_fingerprint_sha256_at_lock);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = read.sha256("lineageStoreFingerprintSha256AtLock",
                            out.lineage_store_fingerprint_sha256_at_lock);
      !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

}  // namespace

std::expected<std::vector<ProgramDescription>, std::string> program_descriptions_from_json(
    const JsonValue& programs, std::span<const std::string> design_names) {
  if (programs.if_list() == nullptr) return refused("programs", "must be a list.");
  std::vector<ProgramDescription> out;
  std::set<std::string, std::less<>> names;
  for (std::size_t at = 0; at < programs.if_list()->size(); ++at) {
    const std::string where = "programs[" + std::to_string(at) + "]";
    auto program = map_program((*programs.if_list())[at], design_names, where);
    if (!program) return std::unexpected(program.error());
    if (!names.insert(program->name).second) {
      return refused(where + ".name", "repeats the Program name " + program->name + ".");
    }
    out.push_back(std::move(*program));
  }
  return out;
}

}  // namespace quorvane
