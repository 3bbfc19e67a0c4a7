// Identity rules of the program register: every Program, Design, mission,
// branch and fingerprint text is trimmed and checked here, Program and Design
// IDs upper-cased and fingerprints lower-cased, and child branches are given
// program-wide identities derived from the normalized Design ID.
#include <algorithm>

#include "ai_research_program/ai_research_program.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Accepts only ASCII letters, digits and the five punctuation bytes - . / : _. Every byte of a
// multi-byte UTF-8 sequence falls outside these ranges, so any non-ASCII character fails the
// identity check.
bool is_identity_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

// Accepts both cases, so check_prefixed_id can verify digits that are still lower-case before it
// upper-cases the whole identity.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A 20-byte identity of `prefix` and 16 hexadecimal digits, upper-cased.
EngineResult<std::string> check_prefixed_id(std::string_view text, std::string_view label,
                                            std::string_view prefix,
                                            std::string_view mismatch_message) {
  // Both callers pass a 4-byte prefix, so the fixed 20-byte length leaves exactly 16 digits. A
  // trimmed text of any other length fails here with the generic identity-text message and never
  // reaches the prefix check; the tests show 19 and 21 bytes failing this way.
  auto identity = check_program_identity_text(text, label, 20, 20);
  if (!identity) return identity;
  // The substr runs before the prefix test, but the length is already fixed at 20, so it stays in
  // range. The prefix comparison is case-sensitive, so "arp-" fails even though the digits may be
  // lower-case.
  const std::string_view digits = std::string_view(*identity).substr(prefix.size());
  if (!identity->starts_with(prefix) || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
    return engine_failure(std::string(mismatch_message));
  }
  // Only the accepted text is upper-cased. For example, "ARP-0123456789abcdef" becomes
  // "ARP-0123456789ABCDEF".
  return ascii_uppercase(*identity);
}

}  // namespace

EngineResult<std::string> check_program_identity_text(std::string_view text, std::string_view label,
                                                      std::size_t minimum, std::size_t maximum) {
  // Trimming removes Unicode white space at both ends. White space inside the text still fails the
  // byte test. The minimum and maximum are inclusive and apply to the trimmed length, so text made
  // only of spaces fails any minimum of 1.
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.size() < minimum || trimmed.size() > maximum ||
      !std::all_of(trimmed.begin(), trimmed.end(), is_identity_byte)) {
    return engine_failure("AI research program " + std::string(label) +
                          " must be bounded ASCII identity text.");
  }
  // The text keeps its case. Only the prefixed IDs and the fingerprints are case-normalized.
  return std::string(trimmed);
}

EngineResult<std::string> check_research_program_id(std::string_view text) {
  return check_prefixed_id(text, "research program ID", "ARP-",
                           "AI research program ID must match ARP- plus 16 hexadecimal digits.");
}

EngineResult<std::string> check_design_id(std::string_view text) {
  return check_prefixed_id(text, "Design ID", "ANR-",
                           "AI research Design ID must match ANR- plus 16 hexadecimal digits.");
}

// The text is lower-cased before the check, so upper-case hex passes and comes back lower-case. A
// 63-digit text, or one containing a non-hex letter, still fails.
EngineResult<std::string> check_program_sha256(std::string_view text, std::string_view label) {
  std::string normalized = ascii_lowercase(trim_unicode_white_space(text));
  if (!is_lowercase_sha256_hex(normalized)) {
    return engine_failure("AI research program " + std::string(label) +
                          " must be a full SHA-256 fingerprint.");
  }
  return normalized;
}

EngineResult<AiResearchProgramReviewNomination> check_review_nomination(
    const AiResearchProgramReviewNomination& nomination) {
  // The Design ID is checked first, so when both fields are invalid the Design ID message is the
  // one returned. The branch key must be 1 to 128 bytes after trimming, and it keeps its case.
  auto design_id = check_design_id(nomination.design_id);
  if (!design_id) return std::unexpected(std::move(design_id.error()));
  auto branch_key = check_program_identity_text(nomination.branch_key, "review branch key", 1, 128);
  if (!branch_key) return std::unexpected(std::move(branch_key.error()));
  return AiResearchProgramReviewNomination{std::move(*design_id), std::move(*branch_key)};
}

std::string derive_program_branch_identity(std::string_view design_id, std::string_view branch_text,
                                           std::string_view prefix) {
  // The hashed text is "<design_id>:<branch_text>", and the Design ID is used exactly as passed.
  // Callers must pass the normalized upper-case ID, because a lower-case ID gives a different
  // identity.
  std::string text;
  text.reserve(design_id.size() + 1 + branch_text.size());
  text.append(design_id).append(":").append(branch_text);
  std::string identity(prefix);
  identity += '-';
  // Only the first 24 of the 64 digits are kept, upper-cased, giving prefix, '-', then 24 digits,
  // e.g. "PBR-04CC47E65FDFDC7A7A254844".
  identity += ascii_uppercase(std::string_view(sha256_hex(text)).substr(0, 24));
  return identity;
}

std::unordered_map<std::string, std::string> map_program_branch_ids(
    std::string_view design_id, const std::vector<AiSearchTrialBranchReceipt>& branches) {
  std::unordered_map<std::string, std::string> ids;
  ids.reserve(branches.size());
  // The map is keyed by the child branch_id. A repeated branch_id overwrites its entry with the
  // same derived value, so the map may be smaller than the list.
  for (const AiSearchTrialBranchReceipt& branch : branches) {
    ids.insert_or_assign(branch.branch_id,
                         derive_program_branch_identity(design_id, branch.branch_id, "PBR"));
  }
  return ids;
}

EngineResult<std::string> resolve_parent_program_branch(
    const std::unordered_map<std::string, std::string>& program_branch_ids,
    const AiSearchTrialBranchReceipt& branch) {
  // The parent_branch_id optional is dereferenced directly, so only branches that have a parent
  // may be passed. The parent must be one of the branches mapped for the same Design. The error
  // names the child's branch_key, not the missing parent ID.
  const auto found = program_branch_ids.find(*branch.parent_branch_id);
  if (found == program_branch_ids.end()) {
    return engine_failure("Child branch " + branch.branch_key + " references an unknown parent.");
  }
  return found->second;
}

}  // namespace quorvane
