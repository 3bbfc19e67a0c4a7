// Validation and normalization of a trial register input. Rules run in a fixed
// order and the first one broken ends validation with its message; no message
// names a branch, a value or a position.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ai_search_trials/ai_search_trials.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Bound on observations per series and on the declared minimum overlap; the error texts spell it
// as 10,000.
constexpr std::uint64_t kMaxObservations = 10'000;
// Most branches a register may hold; the count message states 32.
constexpr std::size_t kMaxBranches = 32;
// Minimum length of a pruned branch's reason and evidence after trimming. It counts bytes, so each
// byte of a multibyte character counts.
constexpr std::size_t kMinPruneTextBytes = 12;

// Accepts ASCII letters, digits and the five marks - . / : _ only. Every byte of a multibyte
// character fails, so identity texts are pure ASCII.
bool is_identity_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

// Trimmed text of 1 to `bound` bytes from [A-Za-z0-9-./:_], case kept.
EngineResult<std::string> check_ai_search_identity_text(std::string_view text,
                                                        std::string_view label, std::size_t bound) {
  // Only surrounding white space is removed, so an inner blank still fails the byte test: " br-a "
  // gives br-a, while "br a" fails. The bound applies to the trimmed length.
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty() || trimmed.size() > bound ||
      !std::all_of(trimmed.begin(), trimmed.end(), is_identity_byte)) {
    return engine_failure("AI search " + std::string(label) +
                          " must be bounded ASCII identity text.");
  }
  return std::string(trimmed);
}

// Absent for an absent or blank text; otherwise the trimmed text, which must
// fit `bound` bytes and hold no C0 or C1 control character.
EngineResult<std::optional<std::string>> check_ai_search_bounded_text(
    const std::optional<std::string>& text, std::string_view label, std::size_t bound) {
  // Absent and blank text both give an empty optional, so later rules cannot tell them apart. This
  // is why a measured branch with a blank prune reason passes.
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  // Checked after trimming, so a tab at either end is removed, while an inner tab or C1 control
  // fails. Size is in bytes: 301 fails against a bound of 300.
  if (trimmed.size() > bound || contains_control_character(trimmed)) {
    return engine_failure("AI search " + std::string(label) + " must be bounded text.");
  }
  return std::optional<std::string>(std::string(trimmed));
}

// The trimmed text as 64 lower-case hexadecimal digits.
EngineResult<std::string> check_ai_search_sha256(std::string_view text, std::string_view label) {
  // Trims, requires 64 hex digits in either case, then lower-cases. Upper- and lower-case forms
  // become one value, so the later uniqueness check compares them as equal.
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (!is_sha256_hex(trimmed)) {
    return engine_failure("AI search " + std::string(label) + " must be SHA-256.");
  }
  return ascii_lowercase(trimmed);
}

EngineResult<void> check_inner_trial_evidence(const AiSearchInnerTrialReceipt& inner) {
  // Raw count range is 1 to 1,000,000 inclusive.
  if (inner.raw_trial_count < 1 || inner.raw_trial_count > 1'000'000) {
    return engine_failure("Inner raw trial count must be between 1 and 1,000,000.");
  }
  const double effective = inner.effective_trial_count;
  // The effective count must lie in [1, raw] with 1e-9 of slack above raw. For raw 5, 5.0000000005
  // passes and 5.000001 fails; NaN and infinity fail isfinite first.
  if (!std::isfinite(effective) || effective < 1.0 ||
      effective > static_cast<double>(inner.raw_trial_count) + 1e-9) {
    return engine_failure(
        "Inner effective trial count must be finite and between 1 and raw trial count.");
  }
  // The status is compared after trimming but with case kept: " complete " passes and "Complete"
  // fails.
  if (trim_unicode_white_space(inner.effective_trial_count_status) != "complete") {
    return engine_failure("Measured branches require complete inner effective trial evidence.");
  }
  // Method and receipt are checked here for their error messages; normalize_inner_trial_receipt
  // runs the same checks again to obtain the trimmed values.
  if (auto method = check_ai_search_identity_text(inner.effective_trial_count_method,
                                                  "inner effective trial method", 160);
      !method) {
    return std::unexpected(std::move(method.error()));
  }
  if (auto receipt = check_ai_search_sha256(inner.research_evidence_receipt_sha256,
                                            "inner Research Evidence receipt");
      !receipt) {
    return std::unexpected(std::move(receipt.error()));
  }
  return {};
}

EngineResult<AiSearchInnerTrialReceipt> normalize_inner_trial_receipt(
    const AiSearchInnerTrialReceipt& inner) {
  // Returns a copy with trimmed status and method and a lower-cased receipt, with both counts
  // copied as given. Its caller runs it only after check_inner_trial_evidence passed, so the
  // stored status is complete.
  auto status = check_ai_search_identity_text(inner.effective_trial_count_status,
                                              "inner effective trial status", 96);
  if (!status) return std::unexpected(std::move(status.error()));
  auto method = check_ai_search_identity_text(inner.effective_trial_count_method,
                                              "inner effective trial method", 160);
  if (!method) return std::unexpected(std::move(method.error()));
  auto receipt = check_ai_search_sha256(inner.research_evidence_receipt_sha256,
                                        "inner Research Evidence receipt");
  if (!receipt) return std::unexpected(std::move(receipt.error()));
  return AiSearchInnerTrialReceipt{inner.raw_trial_count, inner.effective_trial_count,
                                   std::move(*status), std::move(*method), std::move(*receipt)};
}

EngineResult<AiSearchTrialBranchInput> validate_ai_search_branch(
    const AiSearchTrialBranchInput& branch) {
  // Builds a fresh branch field by field, so only the fields its disposition permits reach the
  // output; the caller's branch is not changed.
  AiSearchTrialBranchInput out;
  out.seed = branch.seed;
  out.actor = branch.actor;
  out.disposition = branch.disposition;
  // The output never records holdout use, because each disposition refuses a true flag further
  // down.
  out.holdout_used_for_selection = false;

  auto id = check_ai_search_identity_text(branch.branch_id, "branch ID", 128);
  if (!id) return std::unexpected(std::move(id.error()));
  out.branch_id = std::move(*id);
  auto key = check_ai_search_identity_text(branch.branch_key, "branch key", 128);
  if (!key) return std::unexpected(std::move(key.error()));
  out.branch_key = std::move(*key);
  // The parent is optional; when present it must be identity text like the branch ID.
  if (branch.parent_branch_id) {
    auto parent = check_ai_search_identity_text(*branch.parent_branch_id, "parent branch ID", 128);
    if (!parent) return std::unexpected(std::move(parent.error()));
    out.parent_branch_id = std::move(*parent);
  }
  auto hypothesis =
      check_ai_search_sha256(branch.hypothesis_fingerprint_sha256, "hypothesis fingerprint");
  if (!hypothesis) return std::unexpected(std::move(hypothesis.error()));
  out.hypothesis_fingerprint_sha256 = std::move(*hypothesis);
  auto execution =
      check_ai_search_sha256(branch.execution_fingerprint_sha256, "execution fingerprint");
  if (!execution) return std::unexpected(std::move(execution.error()));
  out.execution_fingerprint_sha256 = std::move(*execution);
  auto family = check_ai_search_identity_text(branch.family, "strategy family", 128);
  if (!family) return std::unexpected(std::move(family.error()));
  out.family = std::move(*family);
  // Reason and evidence are format-checked for both dispositions before the disposition decides
  // whether they are required or refused, so a 301-byte reason gives the bounded-text message even
  // on a pruned branch.
  auto reason = check_ai_search_bounded_text(branch.prune_reason, "prune reason", 300);
  if (!reason) return std::unexpected(std::move(reason.error()));
  auto evidence = check_ai_search_bounded_text(branch.prune_evidence, "prune evidence", 500);
  if (!evidence) return std::unexpected(std::move(evidence.error()));

  if (branch.disposition == AiSearchBranchDisposition::PruneBeforeBacktest) {
    // Both texts are required, each at least 12 bytes after trimming: "  12345678901  " trims to
    // 11 bytes and fails.
    if (!*reason || !*evidence || (*reason)->size() < kMinPruneTextBytes ||
        (*evidence)->size() < kMinPruneTextBytes) {
      return engine_failure(
          "Pruned AI search branches require a reason and contemporaneous evidence.");
    }
    // Any measured-only field is refused here, even one present but malformed, as is a true
    // holdout flag.
    if (branch.measured_training_returns || branch.proof_receipt_sha256 ||
        branch.inner_trial_evidence || branch.holdout_used_for_selection) {
      return engine_failure(
          "Pruned AI search branches cannot carry measured proof or holdout evidence.");
    }
    out.prune_reason = std::move(*reason);
    out.prune_evidence = std::move(*evidence);
    // A pruned output keeps seed, actor, identities, family, parent and the two prune texts, and
    // nothing measured.
    return out;
  }

  // Blank prune text became absent above, so only real prune text is refused on a measured branch.
  if (*reason || *evidence) {
    return engine_failure("Measured AI search branches cannot carry prune-only evidence.");
  }
  if (!branch.measured_training_returns) {
    return engine_failure("Measured AI search branches require training return evidence.");
  }
  const std::vector<double>& returns = *branch.measured_training_returns;
  // Returns must hold 1 to 10,000 finite values: -0.0 passes, while NaN or either infinity fails.
  if (returns.empty() || returns.size() > kMaxObservations ||
      !std::all_of(returns.begin(), returns.end(), [](double v) { return std::isfinite(v); })) {
    return engine_failure(
        "Measured AI search branch returns must be finite, non-empty and bounded.");
  }
  if (!branch.proof_receipt_sha256) {
    return engine_failure("Measured AI search branches require a proof receipt.");
  }
  if (!branch.inner_trial_evidence) {
    return engine_failure("Measured AI search branches require inner trial evidence.");
  }
  if (auto checked = check_inner_trial_evidence(*branch.inner_trial_evidence); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // Holdout is tested before the proof receipt format, so a branch with holdout set and a
  // malformed proof gets the holdout message.
  if (branch.holdout_used_for_selection) {
    return engine_failure(
        "AI search trial register rejects branches that used holdout for selection.");
  }
  // Proof and inner receipt formats are checked last; their presence was established above.
  auto proof = check_ai_search_sha256(*branch.proof_receipt_sha256, "proof receipt");
  if (!proof) return std::unexpected(std::move(proof.error()));
  auto inner = normalize_inner_trial_receipt(*branch.inner_trial_evidence);
  if (!inner) return std::unexpected(std::move(inner.error()));

  // Returns are copied as given, with no rounding or reordering.
  out.measured_training_returns = returns;
  out.proof_receipt_sha256 = std::move(*proof);
  out.inner_trial_evidence = std::move(*inner);
  return out;
}

EngineResult<void> check_branches_unique(const std::vector<AiSearchTrialBranchInput>& branches) {
  // The views point into the normalized branches, which stay unchanged while the sets live. Within
  // a branch the ID is tested before the key and the key before the execution fingerprint, and
  // branches are visited in key order, so the first repeat in that order decides the message.
  std::unordered_set<std::string_view> ids, keys, executions;
  for (const AiSearchTrialBranchInput& branch : branches) {
    if (!ids.insert(branch.branch_id).second) {
      return engine_failure("AI search branch IDs must be unique.");
    }
    if (!keys.insert(branch.branch_key).second) {
      return engine_failure("AI search branch keys must be unique.");
    }
    // Fingerprints were lower-cased during branch validation, so two that differ only in case
    // collide here.
    if (!executions.insert(branch.execution_fingerprint_sha256).second) {
      return engine_failure("AI search execution fingerprints must be unique.");
    }
  }
  return {};
}

// Parent links must name another branch of the register and form no cycle.
// Each branch has at most one parent, so the walk from a branch is a single
// chain; it is followed iteratively and every branch is finished once, so
// neither the stack nor the work depends on the shape of the input.
EngineResult<void> check_branch_graph(const std::vector<AiSearchTrialBranchInput>& branches) {
  std::unordered_map<std::string_view, const AiSearchTrialBranchInput*> by_id;
  // emplace keeps the first entry for an ID. IDs are already unique when this runs, so each ID
  // maps to its one branch.
  for (const AiSearchTrialBranchInput& branch : branches) by_id.emplace(branch.branch_id, &branch);

  for (const AiSearchTrialBranchInput& branch : branches) {
    if (!branch.parent_branch_id) continue;
    // Self-links and unknown parents are rejected per branch before any walk starts. This
    // guarantees the lookups below succeed.
    if (*branch.parent_branch_id == branch.branch_id) {
      return engine_failure("AI search branches cannot be their own parent.");
    }
    if (!by_id.contains(*branch.parent_branch_id)) {
      return engine_failure("AI search branch references an unknown parent.");
    }
  }

  std::unordered_set<std::string_view> done;
  std::unordered_set<std::string_view> visiting;
  std::vector<std::string_view> chain;
  // Each walk follows parent links from start until it reaches a root or a branch finished by an
  // earlier walk. Example: with links a to b and b to a, the walk from a adds a, then b, then
  // fails to add a again, reporting a cycle.
  for (const AiSearchTrialBranchInput& start : branches) {
    std::string_view id = start.branch_id;
    while (!done.contains(id)) {
      if (!visiting.insert(id).second) {
        return engine_failure("AI search branch graph contains a cycle.");
      }
      chain.push_back(id);
      // at cannot fail, because every parent was shown above to be a known ID.
      const AiSearchTrialBranchInput& node = *by_id.at(id);
      if (!node.parent_branch_id) break;
      id = *node.parent_branch_id;
    }
    // A walk's branches are marked done only once it ends without a cycle, so later walks stop on
    // them; visiting is reset for each walk.
    for (std::string_view finished : chain) done.insert(finished);
    chain.clear();
    visiting.clear();
  }
  return {};
}

}  // namespace

EngineResult<NormalizedTrialRegisterInput> validate_ai_search_trial_register_input(
    const AiSearchTrialRegisterInput& input) {
  // Whole-input rules run first, in fixed order: schema, attestation, overlap range, then branch
  // count. A register of 33 invalid branches therefore fails on the count before any branch is
  // read.
  if (input.schema != kAiSearchTrialRegisterInputSchema) {
    return engine_failure("AI search trial register input schema is unsupported.");
  }
  const AiSearchCompletenessAttestation& attestation = input.completeness_attestation;
  if (!attestation.all_considered_branches_declared ||
      !attestation.all_branches_locked_before_first_proof) {
    return engine_failure(
        "AI search trial register requires all considered branches to be declared and locked "
        "before the first proof.");
  }
  // The overlap must be between 3 and 10,000 inclusive.
  if (input.minimum_pair_overlap < 3 || input.minimum_pair_overlap > kMaxObservations) {
    return engine_failure(
        "AI search trial register minimum pair overlap must be between 3 and 10,000.");
  }
  if (input.branches.empty() || input.branches.size() > kMaxBranches) {
    return engine_failure("AI search trial register must contain between 1 and 32 branches.");
  }

  NormalizedTrialRegisterInput normalized;
  AiSearchTrialRegisterInput& out = normalized.input;
  out.branches.reserve(input.branches.size());
  // Branches are validated in input order. The first invalid one ends validation before any
  // cross-branch, mission or design rule runs.
  for (const AiSearchTrialBranchInput& branch : input.branches) {
    auto checked = validate_ai_search_branch(branch);
    if (!checked) return std::unexpected(std::move(checked.error()));
    out.branches.push_back(std::move(*checked));
  }
  // Sorting by normalized key makes the result independent of input order. The stable sort keeps
  // input order among equal keys, so which duplicate the uniqueness check meets first stays fixed.
  std::stable_sort(out.branches.begin(), out.branches.end(),
                   [](const AiSearchTrialBranchInput& a, const AiSearchTrialBranchInput& b) {
                     return a.branch_key < b.branch_key;
                   });

  const auto is_measured = [](const AiSearchTrialBranchInput& branch) {
    return branch.disposition == AiSearchBranchDisposition::Measure;
  };
  // After sorting, the measured branch with the smallest key sets the aligned length.
  const auto first_measured = std::find_if(out.branches.begin(), out.branches.end(), is_measured);
  if (first_measured == out.branches.end()) {
    return engine_failure("AI search trial register requires at least one measured branch.");
  }
  // A measured branch always has returns after branch validation. With overlap 3, a first series
  // of 2 fails here; a first series of 4 passes here, and a later series of 3 then fails equality.
  const std::uint64_t aligned = first_measured->measured_training_returns->size();
  if (aligned < input.minimum_pair_overlap || aligned > kMaxObservations) {
    return engine_failure(
        "Measured AI search return series must satisfy the declared overlap and "
        "10,000-observation bound.");
  }
  // Every measured series must have exactly the aligned length; pruned branches carry none and are
  // skipped.
  for (const AiSearchTrialBranchInput& branch : out.branches) {
    if (is_measured(branch) && branch.measured_training_returns->size() != aligned) {
      return engine_failure(
          "Measured AI search return series must use equal aligned training observations.");
    }
  }

  // Mission and design are checked only after every branch rule, so an invalid branch decides the
  // message ahead of an invalid mission ID.
  auto mission =
      check_ai_search_identity_text(input.research_mission_id, "research mission ID", 128);
  if (!mission) return std::unexpected(std::move(mission.error()));
  auto design = check_ai_search_sha256(input.design_fingerprint_sha256, "design fingerprint");
  if (!design) return std::unexpected(std::move(design.error()));
  // Uniqueness must run before the graph check, whose ID map assumes one branch per ID.
  if (auto unique = check_branches_unique(out.branches); !unique) {
    return std::unexpected(std::move(unique.error()));
  }
  if (auto graph = check_branch_graph(out.branches); !graph) {
    return std::unexpected(std::move(graph.error()));
  }

  // The copy holds trimmed and lower-cased texts and key-sorted branches. Attestation and overlap
  // are copied as given, and aligned_length records the common series length.
  out.schema = input.schema;
  out.research_mission_id = std::move(*mission);
  out.design_fingerprint_sha256 = std::move(*design);
  out.completeness_attestation = attestation;
  out.minimum_pair_overlap = input.minimum_pair_overlap;
  normalized.aligned_length = aligned;
  return normalized;
}

}  // namespace quorvane
