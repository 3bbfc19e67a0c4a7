/*
 * Pins commit reading, fingerprinting and naming to fixed texts. One sample commit, spelled as an
 * object, as a list, in both mixed forms, with reordered keys and with extra keys, must read to
 * the same record and hash to kCommit. Changing any field but the stored fingerprint must change
 * the hash. Malformed texts must fail with an exact message and position. The SHA-256 text rule
 * and the folder and file names are checked against exact outputs.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "research_evidence_store/research_evidence_store.h"

namespace quorvane {
namespace {

const std::string kZero(64, '0');
// Sample fingerprints of valid form that appear in the sample commit text. kCommit depends on each
// of them.
const std::string kHeader = "9a3e36467dc75d4d8210a27b146275349537bcccbb902197fb10ee1ed20d8eff";
const std::string kLedger = "4f3d1e4872f4fc4e786d6e58910db2d9e41a1bc94d6b4f30d5f7010f71c2b3d8";
const std::string kContent = "eaaaa8e27ce404461c44b8c2358a60f3c9fe21a1d620f2115ea51174f2dc56b9";
// The fingerprint of the first commit of mission "mission-a" sealing the
// one-event snapshot above, derived from the commit text with sha256sum.
const std::string kCommit = "fdfec66257bd1179ea6e1827c7e357f6df8be9df12e4959464d851d612b457ee";

// Adds JSON quotes without escaping, which suffices for the hex and plain ASCII texts used here.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const std::string kPointerObject =
    "{\"ordinal\":0,\"eventCount\":1,\"ledgerFingerprintSha256\":" + quoted(kLedger) +
    ",\"contentFingerprintSha256\":" + quoted(kContent) + "}";
// List form of the pointer: its values by position in record order, with no keys.
const std::string kPointerList = "[0,1," + quoted(kLedger) + "," + quoted(kContent) + "]";
// Compact record-order object of the sample commit. The error columns in the failure cases count
// bytes into this exact text, so editing it shifts them.
const std::string kCommitObject =
    "{\"schema\":\"quorvane.research_evidence_store_commit.v1\",\"version\":1,\"ordinal\":0,"
    "\"missionId\":\"mission-a\",\"headerFingerprintSha256\":" +
    quoted(kHeader) + ",\"previousCommitFingerprintSha256\":" + quoted(kZero) +
    ",\"snapshot\":" + kPointerObject + ",\"commitFingerprintSha256\":" + quoted(kCommit) + "}";

// List form of the commit around any pointer spelling, so an object commit can hold a list pointer
// and the reverse.
std::string commit_list(const std::string& pointer) {
  return "[\"quorvane.research_evidence_store_commit.v1\",1,0,\"mission-a\"," + quoted(kHeader) +
         "," + quoted(kZero) + "," + pointer + "," + quoted(kCommit) + "]";
}

// Replaces only the first match and records a missing one as a test failure. Without that check, a
// stale pattern would leave the text unchanged and the case would test nothing new.
std::string replace_first(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(StoreCommit, EverySpellingReadsToOneRecordWithTheSameFingerprint) {
  const std::string spellings[] = {
      kCommitObject,
      commit_list(kPointerObject),
      commit_list(kPointerList),
      replace_first(kCommitObject, kPointerObject, kPointerList),
      // Other key order and indentation, trailing whitespace.
      "\n{ \"commitFingerprintSha256\" : " + quoted(kCommit) +
          ",\r\n\t\"snapshot\": {\"contentFingerprintSha256\": " + quoted(kContent) +
          ", \"ledgerFingerprintSha256\": " + quoted(kLedger) +
          ", \"eventCount\": 1, \"ordinal\": 0},\n  \"previousCommitFingerprintSha256\": " +
          quoted(kZero) + ", \"headerFingerprintSha256\": " + quoted(kHeader) +
          ", \"missionId\": \"mission-a\", \"ordinal\": 0, \"version\": 1,"
          " \"schema\": \"quorvane.research_evidence_store_commit.v1\" }\n \t",
      // Undeclared keys at both levels, repeated and nested deeply; a key
      // spelled with an escape is the declared key.
      replace_first(replace_first(kCommitObject, "{\"schema\"",
                                  "{\"note\":[[[[{\"x\":[1e999]}]]]],\"note\":null,"
                                  "\"Version\":2,\"sch\\u0065ma\""),
                    "{\"ordinal\":0", "{\"extra\":{\"ordinal\":5},\"ordinal\":0"),
  };
  // The fingerprint is computed from the read fields, not the source bytes, so every spelling must
  // give kCommit. Duplicate undeclared keys, the 1e999 number and the escaped key spelling must
  // not disturb that.
  for (const std::string& text : spellings) {
    const auto commit = read_store_commit(text);
    // ASSERT stops at the first unreadable spelling, since dereferencing a failed result below
    // would be invalid.
    ASSERT_TRUE(commit) << text << "\n" << commit.error().text();
    EXPECT_EQ(commit->schema, kResearchEvidenceStoreCommitSchema);
    EXPECT_EQ(commit->version, 1u);
    EXPECT_EQ(commit->mission_id, "mission-a");
    EXPECT_EQ(commit->snapshot, (SnapshotPointer{.ordinal = 0,
                                                 .event_count = 1,
                                                 .ledger_fingerprint_sha256 = kLedger,
                                                 .content_fingerprint_sha256 = kContent}));
    EXPECT_EQ(commit->commit_fingerprint_sha256, kCommit);
    EXPECT_EQ(hash_store_commit(*commit), kCommit) << text;
  }
}

TEST(StoreCommit, TheFingerprintCoversEveryFieldButItsOwn) {
  const StoreCommit base = *read_store_commit(kCommitObject);
  StoreCommit changed = base;
  // Replacing the stored fingerprint with zeros leaves the hash unchanged, which shows that the
  // field is excluded from its own hash.
  changed.commit_fingerprint_sha256 = kZero;
  EXPECT_EQ(hash_store_commit(changed), kCommit);
  // Each change alters one other field by a single character or unit, including a leading space in
  // the mission ID and an upper-case hex digit, which the hash must not normalise.
  const std::function<void(StoreCommit&)> changes[] = {
      [](StoreCommit& c) { c.schema += "x"; },
      [](StoreCommit& c) { c.version = 2; },
      [](StoreCommit& c) { c.ordinal = 1; },
      [](StoreCommit& c) { c.mission_id = " mission-a"; },
      [](StoreCommit& c) { c.header_fingerprint_sha256[0] = 'A'; },
      [](StoreCommit& c) { c.previous_commit_fingerprint_sha256[63] = '1'; },
      [](StoreCommit& c) { c.snapshot.ordinal = 1; },
      [](StoreCommit& c) { c.snapshot.event_count = 2; },
      [](StoreCommit& c) { c.snapshot.ledger_fingerprint_sha256[0] = '0'; },
      [](StoreCommit& c) { c.snapshot.content_fingerprint_sha256[0] = '0'; },
  };
  for (const auto& change : changes) {
    // Resets from base each time, so every change is tested alone rather than accumulating.
    changed = base;
    change(changed);
    EXPECT_NE(hash_store_commit(changed), kCommit);
  }
}

TEST(StoreCommit, ReadingFailuresNameTheFaultAndItsPlace) {
  struct Case {
    std::string text;
    const char* error;
  };
  // A leading byte order mark is not skipped, and 1.0 or 1e0 is not accepted as an integer. A
  // duplicate declared key fails, although duplicate undeclared keys passed in the first test. A
  // short list reports its expected length at whichever level is short.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" + kCommitObject, "expected value at line 1 column 1"},
      {kCommitObject + ",", "trailing characters at line 1 column 618"},
      {"5", "invalid type: integer `5`, expected struct StoreCommit at line 1 column 1"},
      {replace_first(kCommitObject, "\"version\":1", "\"version\":1.0"),
       "invalid type: floating point `1.0`, expected u32 at line 1 column 68"},
      {replace_first(kCommitObject, "\"version\":1", "\"version\":-1"),
       "invalid value: integer `-1`, expected u32 at line 1 column 67"},
      {replace_first(kCommitObject, "\"version\":1", "\"version\":\"1\""),
       "invalid type: string \"1\", expected u32 at line 1 column 68"},
      {replace_first(kCommitObject, "\"version\":1", "\"version\":4294967296"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 75"},
      {replace_first(kCommitObject, "\"ordinal\":0,\"missionId\"", "\"ordinal\":1e0,\"missionId\""),
       "invalid type: floating point `1.0`, expected usize at line 1 column 80"},
      {replace_first(kCommitObject, "\"missionId\":\"mission-a\"", "\"missionId\":null"),
       "invalid type: null, expected a string at line 1 column 95"},
      {replace_first(kCommitObject, "{\"schema\"", "{\"ordinal\":0,\"schema\""),
       "duplicate field `ordinal` at line 1 column 88"},
      {replace_first(kCommitObject, ",\"eventCount\":1", ""),
       "missing field `eventCount` at line 1 column 508"},
      {replace_first(kCommitObject, ",\"commitFingerprintSha256\":" + quoted(kCommit), ""),
       "missing field `commitFingerprintSha256` at line 1 column 524"},
      {replace_first(commit_list(kPointerList), "," + quoted(kCommit), ""),
       "invalid length 7, expected struct StoreCommit with 8 elements at line 1 column 336"},
      {replace_first(commit_list(kPointerList), "," + quoted(kContent) + "]", "]"),
       "invalid length 3, expected struct SnapshotPointer with 4 elements at line 1 column 268"},
      {replace_first(commit_list(kPointerList), "]", ",1]"),
       "trailing characters at line 1 column 336"},
      {replace_first(kCommitObject, kPointerObject, "\"pointer\""),
       "invalid type: string \"pointer\", expected struct SnapshotPointer at line 1 column 317"},
  };
  // Each case pins both the message and its position, so any change in how or where the reader
  // reports faults fails here.
  for (const Case& c : cases) {
    const auto commit = read_store_commit(c.text);
    ASSERT_FALSE(commit) << c.text;
    EXPECT_EQ(commit.error().text(), c.error) << c.text;
  }
}

TEST(StoreCommit, Sha256TextRuleAcceptsEitherCaseAndNothingElse) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Exactly 64 hex digits of either case are valid. One digit short, one extra, a non-hex first
  // digit and the empty text all fail.
  const Case cases[] = {
      {kCommit, true},
      {std::string(64, 'F'), true},
      {std::string(64, '9'), true},
      {kCommit.substr(1), false},
      {kCommit + "0", false},
      {"g" + kCommit.substr(1), false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto checked = check_store_sha256(c.text, "commit fingerprint");
    EXPECT_EQ(checked.has_value(), c.valid) << c.text;
    // On failure, the label passed in must appear verbatim inside the fixed message.
    if (!checked) {
      EXPECT_EQ(checked.error().text, "Research evidence commit fingerprint must be SHA-256.");
    }
  }
}

TEST(StoreLayout, NamesFollowTheMissionBytesAndTheOrdinal) {
  // The folder name is the hash of the exact mission bytes, so a leading space must give a
  // different folder.
  EXPECT_EQ(evidence_mission_folder("/data/research-evidence-v1", "mission-a"),
            "/data/research-evidence-v1/"
            "mission-3757d6445c7f6cbc3545cc93b294cea0eb8dd5cb7d870ee610766e1853139a1c");
  EXPECT_NE(evidence_mission_folder("/r", " mission-a"),
            evidence_mission_folder("/r", "mission-a"));
  EXPECT_EQ(store_commit_file_name(0, kCommit), "000000000000-" + kCommit + ".json");
  // 82 bytes: 12 padded digits, a dash, 64 hex digits and ".json".
  EXPECT_EQ(store_commit_file_name(0, kCommit).size(), 82u);
  EXPECT_EQ(store_commit_file_name(42, "x"), "000000000042-x.json");
  // Thirteen digits get no padding, so 12 is a minimum width, not a fixed one, and the number is
  // never truncated.
  EXPECT_EQ(store_commit_file_name(1234567890123, "x"), "1234567890123-x.json");
}

}  // namespace
}  // namespace quorvane
