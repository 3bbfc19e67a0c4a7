/*
 * Checks the JSON writers for locked program records against expectations set down by hand: the
 * key order of each written object, the lengths of the fixed texts, the rule that each sealed
 * fingerprint is the SHA-256 of the compact text with that key emptied, and golden texts and
 * hashes for an empty and a blocked archive. Records come from the fixture builders, so the nested
 * register is compiled by the engine. The last test shows that an empty blocked reason and an
 * absent one are written, and sealed, differently.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_research_program_runtime/record_test_fixture.h"

namespace quorvane {
namespace {

using test::blocked_entry;
using test::sealed_archive;
using test::sealed_register_receipt;
using test::verified_entry;

// Takes an object value and returns its member keys in stored order, which is the order in which
// they are written.
std::vector<std::string> keys_of(const JsonValue& value) {
  std::vector<std::string> keys;
  for (const JsonMember& member : *value.if_object()) keys.emplace_back(member.key);
  return keys;
}

// The key orders of written output, copied out independently of the writers.
TEST(LockedProgramRecordWriters, WriteEveryKeyInByteOrder) {
  // A record name for failure messages, the value written from that record, and the keys expected
  // in order.
  struct Case {
    const char* record;
    JsonValue value;
    std::vector<std::string> keys;
  };
  // Each writer is given a default-constructed record, so only the set and order of keys is
  // tested, not values. Order is by byte, so uppercase sorts before lowercase:
  // "lineageRecordFingerprintSha256" comes before "lineageRecordedAt" because 'F' is below 'e'.
  const Case cases[] = {
      {"register receipt",
       locked_program_register_receipt_to_value({}),
       {"authorityRecordFingerprintSha256",
        "authorityVerified",
        "childReceipts",
        "childRegistersVerified",
        "createsRun",
        "designStoreFingerprintSha256AtLock",
        "engine",
        "limitation",
        "lineageStoreFingerprintSha256AtLock",
        "lockedAt",
        "objectiveFingerprintSha256",
        "opensHoldout",
        "opensTradingView",
        "placesOrders",
        "programFingerprintSha256",
        "programRegister",
        "programRegisterVerification",
        "publishesReport",
        "readsInputFiles",
        "receiptFingerprintSha256",
        "researchProgramId",
        "schema",
        "statement",
        "status",
        "temporalPredeclarationVerified",
        "usesNetwork",
        "writesClipboard",
        "writesFiles",
        "writesLedger"}},
      {"child receipt",
       locked_program_child_receipt_to_value({}),
       {"childRegisterReceiptSha256", "childTrialRegisterReceiptSha256",
        "childVerificationReceiptSha256", "designFingerprintSha256", "designId", "designLockedAt",
        "lineageReceiptId", "lineageRecordFingerprintSha256", "lineageRecordedAt"}},
      {"verification receipt",
       locked_program_verification_receipt_to_value({}),
       {"accountingSafeToRead",
        "createsRun",
        "engine",
        "expectedAuthorityRecordFingerprintSha256",
        "expectedProgramRegisterReceiptSha256",
        "expectedReceiptFingerprintSha256",
        "opensHoldout",
        "opensTradingView",
        "placesOrders",
        "publishesReport",
        "readsInputFiles",
        "receiptFingerprintSha256",
        "recomputedAuthorityRecordFingerprintSha256",
        "recomputedProgramRegisterReceiptSha256",
        "recomputedReceiptFingerprintSha256",
        "researchProgramId",
        "schema",
        "status",
        "usesNetwork",
        "verified",
        "writesClipboard",
        "writesFiles",
        "writesLedger"}},
      {"archive",
       locked_program_archive_to_value({}),
       {"archiveFingerprintSha256",
        "blockedProgramCount",
        "createsRun",
        "crossDesignPerformanceRankingAllowed",
        "engine",
        "holdoutSelectionAllowed",
        "metricsBlockedWhenIdentityIsUnverified",
        "opensHoldout",
        "opensTradingView",
        "placesOrders",
        "programCount",
        "programs",
        "publishesReport",
        "readOnly",
        "readsInputFiles",
        "schema",
        "status",
        "trainingOnly",
        "usesNetwork",
        "verifiedProgramCount",
        "writesClipboard",
        "writesFiles",
        "writesLedger"}},
      {"archive entry",
       locked_program_archive_entry_to_value({}),
       {"accountingSafeToRead", "blockedReason", "entryFingerprintSha256", "identityStatus",
        "lockedAt", "programFingerprintSha256", "receipt", "researchProgramId", "schema",
        "status"}},
      {"archive verification receipt",
       locked_program_archive_verification_to_value({}),
       {"archiveMatchesCurrentStore",
        "archiveStatus",
        "blockedProgramCount",
        "createsRun",
        "currentArchiveFingerprintSha256",
        "engine",
        "expectedArchiveFingerprintMatchesBody",
        "expectedArchiveFingerprintSha256",
        "opensHoldout",
        "opensTradingView",
        "placesOrders",
        "programCount",
        "publishesReport",
        "readsInputFiles",
        "receiptFingerprintSha256",
        "recomputedExpectedArchiveFingerprintSha256",
        "safeToRenderRedactedArchive",
        "schema",
        "status",
        "usesNetwork",
        "verified",
        "verifiedProgramCount",
        "writesClipboard",
        "writesFiles",
        "writesLedger"}},
  };
  // The streamed record name tells which writer's order failed.
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.value), c.keys) << c.record;

  // The nested engine verification keeps its own spelling of the flag.
  const JsonValue receipt = locked_program_register_receipt_to_value({});
  // find returns a pointer, so the outer member is looked up and then opened as an object before
  // its own keys are checked.
  const JsonObject& nested = *receipt.if_object()->find("programRegisterVerification")->if_object();
  EXPECT_NE(nested.find("opensTradingview"), nullptr);
  EXPECT_EQ(nested.find("opensTradingView"), nullptr);
}

TEST(LockedProgramRecordWriters, FixedTexts) {
  // The lengths are pinned because both texts are written into sealed receipts, so any edit to
  // either text changes every receipt fingerprint and fails here first.
  EXPECT_EQ(kLockedProgramReceiptStatement.size(), 241U);
  EXPECT_EQ(kLockedProgramReceiptLimitation.size(), 200U);
}

// Written compact, a sealed record with its own fingerprint emptied again is
// the text whose SHA-256 the fingerprint is; the nested records are in it.
TEST(LockedProgramRecordWriters, FingerprintsAreTheHashOfTheTextWithTheKeyEmptied) {
  // One receipt is used twice, alone and inside the archive's verified entry, so the archive text
  // nests a receipt whose fingerprint is checked in the first case.
  const LockedAiResearchProgramRegisterReceipt receipt = sealed_register_receipt();
  const LockedAiResearchProgramArchive archive =
      sealed_archive({verified_entry(receipt), blocked_entry("ARP-00000000000000B1")});
  struct Case {
    std::string text;
    std::string key;
    std::string fingerprint;
  };
  // Three sealed levels are checked: the receipt, the archive, and the archive's first entry,
  // which is the verified one holding the receipt.
  const Case cases[] = {
      {canonical_json(locked_program_register_receipt_to_value(receipt)),
       "receiptFingerprintSha256", receipt.receipt_fingerprint_sha256},
      {canonical_json(locked_program_archive_to_value(archive)), "archiveFingerprintSha256",
       archive.archive_fingerprint_sha256},
      {canonical_json(locked_program_archive_entry_to_value(archive.programs[0])),
       "entryFingerprintSha256", archive.programs[0].entry_fingerprint_sha256},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // The pattern takes the exact compact pair, value included, so it matches only this record's
    // own fingerprint even if a nested record uses the same key name.
    const std::string sealed = "\"" + c.key + "\":\"" + c.fingerprint + "\"";
    const std::size_t at = text.find(sealed);
    ASSERT_NE(at, std::string::npos) << c.key;
    // Putting back the empty value rebuilds the text as it stood when it was sealed, which is the
    // text that must hash to the fingerprint.
    text.replace(at, sealed.size(), "\"" + c.key + "\":\"\"");
    EXPECT_EQ(sha256_hex(text), c.fingerprint) << c.key;
  }
  // The nested program register's own fingerprint must appear in the outer text, so nested records
  // are written in full and fall under the receipt's fingerprint.
  EXPECT_NE(canonical_json(locked_program_register_receipt_to_value(receipt))
                .find(receipt.program_register.receipt_fingerprint_sha256),
            std::string::npos);
}

// The compact text of an archive with its fingerprint key "", written out by
// hand from the key tables: its counts, entries and status as given, every
// other value fixed.
std::string archive_text(char program_count, char blocked_count, std::string_view entries,
                         std::string_view status) {
  // Counts are passed as single characters, so only counts 0 to 9 can be written, and
  // verifiedProgramCount is fixed at 0, so this text fits only archives with no verified entry.
  return std::string(R"({"archiveFingerprintSha256":"","blockedProgramCount":)") + blocked_count +
         R"(,"createsRun":false,"crossDesignPerformanceRankingAllowed":false,)"
         R"("engine":"vesk_locked_ai_research_program_authority_compiler_v1",)"
         R"("holdoutSelectionAllowed":false,"metricsBlockedWhenIdentityIsUnverified":true,)"
         R"("opensHoldout":false,"opensTradingView":false,"placesOrders":false,"programCount":)" +
         program_count + R"(,"programs":[)" + std::string(entries) +
         R"(],"publishesReport":false,"readOnly":true,"readsInputFiles":true,)"
         R"("schema":"quorvane.locked_ai_research_program_archive.v1","status":")" +
         std::string(status) +
         R"(","trainingOnly":true,"usesNetwork":false,"verifiedProgramCount":0,)"
         R"("writesClipboard":false,"writesFiles":false,"writesLedger":false})";
}

// The compact text of the fixture's blocked entry, with the given fingerprint.
std::string blocked_entry_text(std::string_view fingerprint) {
  // A blocked entry is written with "receipt":null and accountingSafeToRead false, as built by the
  // fixture's blocked_entry.
  return R"({"accountingSafeToRead":false,"blockedReason":"Program evidence is incomplete or )"
         R"(inconsistent. Accounting and metrics are blocked.","entryFingerprintSha256":")" +
         std::string(fingerprint) +
         R"(","identityStatus":"blocked","lockedAt":"2026-01-15 10:00:00.25z",)"
         R"("programFingerprintSha256":)"
         R"("9999999999999999999999999999999999999999999999999999999999999999","receipt":null,)"
         R"("researchProgramId":"ARP-00000000000000B1",)"
         R"("schema":"quorvane.locked_ai_research_program_archive_entry.v1","status":"blocked"})";
}

// The fingerprints are the SHA-256 of those texts, taken outside the code:
//   printf '%s' "$text" | sha256sum
TEST(LockedProgramRecordWriters, EmptyAndBlockedArchivesMatchTheirGoldenTexts) {
  // The blocked entry's fingerprint serves twice: as the entry's own seal and inside the blocked
  // archive's text.
  const std::string entry_fingerprint =
      "8d33ac61e80f9e2be93c32025c0736c4b1caf1bc546beaf82da967a14f2a0d2d";

  LockedAiResearchProgramArchive empty = sealed_archive({});
  EXPECT_EQ(empty.archive_fingerprint_sha256,
            "419acc4f3ac966cac86ad2075c7cc51983de329b2695159e6daef2d4fc6fd141");
  // Clearing the fingerprint gives the text it was sealed over, so that text must equal the
  // hand-written one with the key set to "".
  empty.archive_fingerprint_sha256.clear();
  EXPECT_EQ(canonical_json(locked_program_archive_to_value(empty)),
            archive_text('0', '0', "", "empty"));

  // With its single entry blocked, the archive reads as one program, one blocked and status
  // "blocked".
  LockedAiResearchProgramArchive blocked = sealed_archive({blocked_entry("ARP-00000000000000B1")});
  EXPECT_EQ(blocked.programs[0].entry_fingerprint_sha256, entry_fingerprint);
  EXPECT_EQ(blocked.archive_fingerprint_sha256,
            "56930b2726138f79ec86890c85788d51462dbcbf41715b40e7609705466bad92");
  blocked.archive_fingerprint_sha256.clear();
  EXPECT_EQ(canonical_json(locked_program_archive_to_value(blocked)),
            archive_text('1', '1', blocked_entry_text(entry_fingerprint), "blocked"));
  // Emptied in turn, the entry writes as the golden entry text with "", the text its fingerprint
  // above was taken from.
  blocked.programs[0].entry_fingerprint_sha256.clear();
  EXPECT_EQ(canonical_json(locked_program_archive_entry_to_value(blocked.programs[0])),
            blocked_entry_text(""));
}

// An empty blocked reason is a present text: it is written as "" and seals
// differently from an absent one.
TEST(LockedProgramRecordWriters, EmptyBlockedReasonIsNotNull) {
  LockedAiResearchProgramArchiveEntry entry = blocked_entry("ARP-00000000000000B1");
  LockedAiResearchProgramArchiveEntry empty_reason = entry;
  // An empty string still counts as a value, while reset below leaves the reason with no value at
  // all.
  empty_reason.blocked_reason = "";
  LockedAiResearchProgramArchiveEntry no_reason = entry;
  no_reason.blocked_reason.reset();
  const JsonValue empty_value = locked_program_archive_entry_to_value(empty_reason);
  EXPECT_EQ(*empty_value.if_object()->find("blockedReason"), JsonValue::text(""));
  EXPECT_TRUE(locked_program_archive_entry_to_value(no_reason)
                  .if_object()
                  ->find("blockedReason")
                  ->is_null());
  // sealed_entry seals both again, and since "" and null write as different text, their
  // fingerprints must differ.
  EXPECT_NE(test::sealed_entry(empty_reason).entry_fingerprint_sha256,
            test::sealed_entry(no_reason).entry_fingerprint_sha256);
}

}  // namespace
}  // namespace quorvane
