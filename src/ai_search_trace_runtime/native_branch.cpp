// Verification of one stored native branch, the branch graph of a Design, and
// the forms in which verified branches leave the runtime.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Passed to every require_* read, so that read errors name the object being read.
constexpr std::string_view kLabel = "native design branch";

// The members projected to form the hypothesis fingerprint, and the text members checked before
// that fingerprint is computed.
constexpr std::string_view kHypothesisKeys[] = {"hypothesis", "falsifier"};

// The branch fingerprint object: these members of a branch whose reads have
// all passed. Its schema is the branch schema and its two fingerprints the
// verified ones, so the stored members are exactly the values the object is
// built from.
constexpr std::string_view kBranchFingerprintKeys[] = {
    "schema",
    "branchKey",
    "parentBranchKey",
    "family",
    "seed",
    "hypothesis",
    "falsifier",
    "disposition",
    "pruneReason",
    "pruneEvidence",
    "actor",
    "hypothesisFingerprintSha256",
    "executionFingerprintSha256",
};

// For example, "Native branch ", "alpha" and " seed is outside its bound." join into one error
// text naming the branch.
std::string branch_failure_text(std::string_view before, std::string_view branch_key,
                                std::string_view after) {
  std::string message(before);
  message += branch_key;
  message += after;
  return message;
}

// The execution object binds the branch to its Design's market.
std::string execution_fingerprint(std::string_view family, std::uint64_t seed,
                                  std::string_view asset, std::string_view timeframe) {
  // The source is always "native". A stored value recomputes only when family, seed and the
  // Design's asset and timeframe all match, so a branch copied into another Design's market fails.
  JsonObject execution;
  execution.insert("source", JsonValue::text("native"));
  execution.insert("family", JsonValue::text(std::string(family)));
  execution.insert("seed", JsonValue::unsigned_int(seed));
  execution.insert("asset", JsonValue::text(std::string(asset)));
  execution.insert("timeframe", JsonValue::text(std::string(timeframe)));
  return sorted_key_fingerprint(JsonValue::object(std::move(execution)));
}

// A missing text fails. The size counted is bytes, not characters.
bool prune_text_is_long_enough(const std::optional<std::string>& text) {
  return text.has_value() && text->size() >= kNativePruneTextMinBytes;
}

// A missing value is written as JSON null, so every registry entry always has the member.
JsonValue optional_text_value(const std::optional<std::string>& text) {
  return text ? JsonValue::text(*text) : JsonValue::null();
}

}  // namespace

// Takes the first 16 hex digits in upper case, for example "NRB-" and "0123456789abcdef…" give
// "NRB-0123456789ABCDEF".
std::string content_addressed_id(std::string_view prefix, std::string_view fingerprint) {
  return std::string(prefix) + ascii_uppercase(fingerprint.substr(0, 16));
}

// Reads the members in a fixed order and returns the first failure. The order therefore decides
// which error a branch with several faults reports.
RuntimeResult<VerifiedNativeBranch> verify_native_design_branch(const JsonValue& branch,
                                                                std::string_view asset,
                                                                std::string_view timeframe) {
  if (auto schema = require_schema(branch, kNativeResearchBranchSchema, kLabel); !schema) {
    return std::unexpected(schema.error());
  }
  VerifiedNativeBranch verified;

  auto branch_key = require_bounded_string(branch, "branchKey", kLabel);
  if (!branch_key) return std::unexpected(branch_key.error());
  verified.branch_key = std::move(*branch_key);
  const std::string_view key = verified.branch_key;
  // The lambda holds a view of verified.branch_key, which stays unchanged until `verified` is
  // returned.
  const auto failure = [key](std::string_view before, std::string_view after) {
    return runtime_failure(branch_failure_text(before, key, after));
  };

  auto parent = require_nullable_bounded_string(branch, "parentBranchKey", kLabel);
  if (!parent) return std::unexpected(parent.error());
  verified.parent_branch_key = std::move(*parent);
  auto family = require_bounded_string(branch, "family", kLabel);
  if (!family) return std::unexpected(family.error());
  verified.family = std::move(*family);

  const auto seed = require_unsigned_integer(branch, "seed", kLabel);
  if (!seed) return std::unexpected(seed.error());
  // The seed must be no greater than kNativeBranchSeedMax.
  if (*seed > kNativeBranchSeedMax) return failure("Native branch ", " seed is outside its bound.");
  verified.seed = *seed;

  // Verified here, fingerprinted through the hypothesis and branch objects,
  // and not kept.
  for (const std::string_view text_key : kHypothesisKeys) {
    if (auto text = require_bounded_string(branch, text_key, kLabel); !text) {
      return std::unexpected(text.error());
    }
  }

  const auto actor_text = require_bounded_string(branch, "actor", kLabel);
  if (!actor_text) return std::unexpected(actor_text.error());
  // The actor and disposition are bounded strings first, and are then parsed into their enums.
  const auto actor = parse_native_actor(*actor_text);
  if (!actor) return std::unexpected(actor.error());
  verified.actor = *actor;
  const auto disposition_text = require_bounded_string(branch, "disposition", kLabel);
  if (!disposition_text) return std::unexpected(disposition_text.error());
  const auto disposition = parse_native_disposition(*disposition_text);
  if (!disposition) return std::unexpected(disposition.error());
  verified.disposition = *disposition;

  auto prune_reason = require_nullable_bounded_string(branch, "pruneReason", kLabel);
  if (!prune_reason) return std::unexpected(prune_reason.error());
  auto prune_evidence = require_nullable_bounded_string(branch, "pruneEvidence", kLabel);
  if (!prune_evidence) return std::unexpected(prune_evidence.error());
  // A pruned branch needs both prune texts of at least the minimum length. A measured branch must
  // have both as null.
  const bool pruned = verified.disposition == AiSearchBranchDisposition::PruneBeforeBacktest;
  if (pruned) {
    // Each value is an optional text: present and long enough, or failing.
    if (!prune_text_is_long_enough(*prune_reason) || !prune_text_is_long_enough(*prune_evidence)) {
      return failure("Pruned native branch ", " lacks contemporaneous evidence.");
    }
  } else if (prune_reason->has_value() || prune_evidence->has_value()) {
    return failure("Measured native branch ", " carries prune evidence.");
  }
  verified.prune_reason = std::move(*prune_reason);
  verified.prune_evidence = std::move(*prune_evidence);

  auto hypothesis_fingerprint =
      require_lowercase_sha256(branch, "hypothesisFingerprintSha256", kLabel);
  if (!hypothesis_fingerprint) return std::unexpected(hypothesis_fingerprint.error());
  // Recomputed from the hypothesis and falsifier members. The stored fingerprint must equal it.
  const auto computed_hypothesis = projected_fingerprint(branch, kHypothesisKeys, kLabel);
  if (!computed_hypothesis) return std::unexpected(computed_hypothesis.error());
  if (*hypothesis_fingerprint != *computed_hypothesis) {
    return failure("Native branch ", " hypothesis fingerprint is inconsistent.");
  }
  verified.hypothesis_fingerprint_sha256 = std::move(*hypothesis_fingerprint);

  auto execution = require_lowercase_sha256(branch, "executionFingerprintSha256", kLabel);
  if (!execution) return std::unexpected(execution.error());
  // The stored execution fingerprint must match the one rebuilt from this branch's family and seed
  // and the Design's market.
  if (*execution != execution_fingerprint(verified.family, verified.seed, asset, timeframe)) {
    return failure("Native branch ", " execution fingerprint is inconsistent.");
  }
  verified.execution_fingerprint_sha256 = std::move(*execution);

  // Computed from the stored members listed in kBranchFingerprintKeys before the stored branch
  // fingerprint is compared.
  const auto computed_branch = projected_fingerprint(branch, kBranchFingerprintKeys, kLabel);
  if (!computed_branch) return std::unexpected(computed_branch.error());
  auto branch_fingerprint = require_lowercase_sha256(branch, "branchFingerprintSha256", kLabel);
  if (!branch_fingerprint) return std::unexpected(branch_fingerprint.error());

  // Each identity is read only once the one before it has matched.
  const auto identity_failure = [&failure] {
    return failure("Native branch ", " content-addressed identity is inconsistent.");
  };
  // The branch fingerprint is checked first, then the NRB- ID derived from it, then the NRH- ID
  // derived from the hypothesis fingerprint.
  if (*branch_fingerprint != *computed_branch) return identity_failure();
  auto branch_id = require_bounded_string(branch, "branchId", kLabel);
  if (!branch_id) return std::unexpected(branch_id.error());
  if (*branch_id != content_addressed_id("NRB-", *computed_branch)) return identity_failure();
  const auto hypothesis_id = require_bounded_string(branch, "hypothesisId", kLabel);
  if (!hypothesis_id) return std::unexpected(hypothesis_id.error());
  if (*hypothesis_id != content_addressed_id("NRH-", *computed_hypothesis)) {
    return identity_failure();
  }
  verified.branch_fingerprint_sha256 = std::move(*branch_fingerprint);
  verified.branch_id = std::move(*branch_id);

  const auto state = require_bounded_string(branch, "state", kLabel);
  if (!state) return std::unexpected(state.error());
  // The state must agree with the disposition: "pruned_before_backtest" for pruned branches and
  // "proposed" for all others.
  if (*state != (pruned ? "pruned_before_backtest" : "proposed")) {
    return failure("Native branch ", " state is inconsistent.");
  }
  return verified;
}

// Requires unique keys, IDs and fingerprints, every parent key to be known, and no parent cycles.
RuntimeResult<void> check_native_branch_graph(std::span<const VerifiedNativeBranch> branches) {
  std::unordered_map<std::string_view, const VerifiedNativeBranch*> by_key;
  std::unordered_set<std::string_view> ids, branch_fingerprints, execution_fingerprints;
  for (const VerifiedNativeBranch& branch : branches) {
    // emplace and insert skip duplicates, so any set smaller than the branch count shows a
    // repeated key, ID or fingerprint.
    by_key.emplace(branch.branch_key, &branch);
    ids.insert(branch.branch_id);
    branch_fingerprints.insert(branch.branch_fingerprint_sha256);
    execution_fingerprints.insert(branch.execution_fingerprint_sha256);
  }
  const std::size_t count = branches.size();
  if (by_key.size() < count || ids.size() < count || branch_fingerprints.size() < count ||
      execution_fingerprints.size() < count) {
    return runtime_failure("Native research design branch identities are not unique.");
  }

  // Every walk visits each key at most once, so it ends within count + 1 steps.
  std::vector<std::string_view> visited;
  for (const VerifiedNativeBranch& start : branches) {
    // Each start begins a fresh walk up its parent chain, seeded with its own key.
    visited.assign(1, start.branch_key);
    for (const VerifiedNativeBranch* at = &start; at->parent_branch_key;) {
      const std::string_view parent = *at->parent_branch_key;
      // A parent already on this walk means a cycle, for example a→b→a, or a branch that is its
      // own parent.
      if (std::find(visited.begin(), visited.end(), parent) != visited.end()) {
        return runtime_failure(branch_failure_text("Native research design branch ",
                                                   start.branch_key, " contains a parent cycle."));
      }
      visited.push_back(parent);
      const auto found = by_key.find(parent);
      // A parent key with no branch fails and names both the branch where the walk began and the
      // missing key.
      if (found == by_key.end()) {
        return runtime_failure(
            branch_failure_text("Native research design branch ", start.branch_key,
                                " references unknown parent " + std::string(parent) + "."));
      }
      // The walk continues from the parent and ends at a root, whose parent key is null.
      at = found->second;
    }
  }
  return {};
}

// The verified fields are copied in aggregate order, one authority per branch, in the span's
// order.
std::vector<ProgramBranchAuthority> program_branch_authorities_from_native(
    std::span<const VerifiedNativeBranch> branches) {
  std::vector<ProgramBranchAuthority> authorities;
  authorities.reserve(branches.size());
  for (const VerifiedNativeBranch& b : branches) {
    authorities.push_back(ProgramBranchAuthority{
        b.branch_id, b.branch_key, b.parent_branch_key, b.hypothesis_fingerprint_sha256,
        b.branch_fingerprint_sha256, b.execution_fingerprint_sha256, b.family, b.seed, b.actor,
        b.disposition});
  }
  return authorities;
}

// Each entry holds the identity, fingerprints, family, seed, actor and disposition. Hypothesis and
// prune texts are left out, and a missing parent is written as null.
std::vector<JsonValue> native_branch_registry_entries(
    std::span<const VerifiedNativeBranch> branches) {
  std::vector<JsonValue> entries;
  entries.reserve(branches.size());
  for (const VerifiedNativeBranch& b : branches) {
    JsonObject entry;
    entry.insert("branchId", JsonValue::text(b.branch_id));
    entry.insert("branchKey", JsonValue::text(b.branch_key));
    entry.insert("parentBranchKey", optional_text_value(b.parent_branch_key));
    entry.insert("hypothesisFingerprintSha256", JsonValue::text(b.hypothesis_fingerprint_sha256));
    entry.insert("branchFingerprintSha256", JsonValue::text(b.branch_fingerprint_sha256));
    entry.insert("executionFingerprintSha256", JsonValue::text(b.execution_fingerprint_sha256));
    entry.insert("family", JsonValue::text(b.family));
    entry.insert("seed", JsonValue::unsigned_int(b.seed));
    entry.insert("actor", JsonValue::text(std::string(ai_search_actor_text(b.actor))));
    entry.insert("disposition",
                 JsonValue::text(std::string(ai_search_branch_disposition_text(b.disposition))));
    entries.push_back(JsonValue::object(std::move(entry)));
  }
  return entries;
}

std::string native_branch_registry_fingerprint(std::span<const VerifiedNativeBranch> branches) {
  // Fingerprints the list of entries, built in the span's order.
  return sorted_key_fingerprint(JsonValue::list(native_branch_registry_entries(branches)));
}

}  // namespace quorvane
