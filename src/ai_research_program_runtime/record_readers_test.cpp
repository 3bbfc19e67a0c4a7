/*
 * Round-trip and error tests for the locked-program record readers. Each record is written by its
 * writer, read back from several textual forms, and compared through its value form. Variants with
 * distinct texts, or with a single flag set, make a field read into the wrong place visible. A
 * second group feeds other spellings that must read the same records. A third edits the written
 * text to provoke each error kind and checks the exact message together with its line and column.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_research_program_runtime/record_test_fixture.h"
#include "json_reader/list_form_test_fixture.h"

namespace quorvane {
namespace {

using test::blocked_entry;
using test::ListDepth;
using test::sealed_archive;
using test::sealed_register_receipt;
using test::to_list_form;
using test::verified_entry;
using Receipt = LockedAiResearchProgramRegisterReceipt;
using Archive = LockedAiResearchProgramArchive;
using Entry = LockedAiResearchProgramArchiveEntry;

// Gives the writer's record-order object text, from which the list forms and the edited error
// inputs are made.
template <class Record>
std::string record_text(void (*write)(JsonWriter&, const Record&), const Record& record) {
  std::string text;
  CanonicalWriter writer(text);
  write(writer, record);
  return text;
}

// Reads `record` back from its sorted and record-order object forms and from
// its list forms (every object, only the top one, all but the top one); each
// read must have the record's value form.
template <auto Read, class Record>
std::vector<Record> read_every_form(const Record& record, void (*write)(JsonWriter&, const Record&),
                                    JsonValue (*to_value)(const Record&)) {
  const std::string text = record_text(write, record);
  const JsonValue value = to_value(record);
  std::vector<Record> reads;
  // Five forms: the sorted-key canonical text, the writer's text, and list forms for every object,
  // for only the top one, and for all but the top one.
  for (const std::string& form :
       {canonical_json(value), text, to_list_form(text, ListDepth::All),
        to_list_form(text, ListDepth::TopOnly), to_list_form(text, ListDepth::NestedOnly)}) {
    auto read = read_whole_json_text(form, Read);
    // A failed read is reported with the first 300 characters of its form and then skipped, so the
    // returned vector can hold fewer than five reads.
    if (!read) {
      ADD_FAILURE() << read.error().text() << "\n" << form.substr(0, 300);
      continue;
    }
    // Comparing value forms means the check rests on `to_value`, not on an equality operator for
    // the record.
    EXPECT_TRUE(to_value(*read) == value) << form.substr(0, 300);
    reads.push_back(std::move(*read));
  }
  return reads;
}

// The thirteen flags of a receipt and the fifteen of an archive, each of which
// is set alone in one variant so that a flag read into another's place shows.
using ReceiptFlag = bool& (*)(Receipt&);
// Order here has no effect: each entry is used once as the only true flag of a variant.
const ReceiptFlag kReceiptFlags[] = {
    [](Receipt& r) -> bool& { return r.authority_verified; },
    [](Receipt& r) -> bool& { return r.temporal_predeclaration_verified; },
    [](Receipt& r) -> bool& { return r.child_registers_verified; },
    [](Receipt& r) -> bool& { return r.side_effects.creates_run; },
    [](Receipt& r) -> bool& { return r.side_effects.opens_holdout; },
    [](Receipt& r) -> bool& { return r.side_effects.writes_ledger; },
    [](Receipt& r) -> bool& { return r.side_effects.writes_clipboard; },
    [](Receipt& r) -> bool& { return r.side_effects.opens_trading_view; },
    [](Receipt& r) -> bool& { return r.side_effects.publishes_report; },
    [](Receipt& r) -> bool& { return r.side_effects.places_orders; },
    [](Receipt& r) -> bool& { return r.side_effects.uses_network; },
    [](Receipt& r) -> bool& { return r.side_effects.reads_input_files; },
    [](Receipt& r) -> bool& { return r.side_effects.writes_files; },
};
using ArchiveFlag = bool& (*)(Archive&);
// Five archive policy flags followed by the same ten side effects as the receipt.
const ArchiveFlag kArchiveFlags[] = {
    [](Archive& a) -> bool& { return a.read_only; },
    [](Archive& a) -> bool& { return a.training_only; },
    [](Archive& a) -> bool& { return a.metrics_blocked_when_identity_is_unverified; },
    [](Archive& a) -> bool& { return a.holdout_selection_allowed; },
    [](Archive& a) -> bool& { return a.cross_design_performance_ranking_allowed; },
    [](Archive& a) -> bool& { return a.side_effects.creates_run; },
    [](Archive& a) -> bool& { return a.side_effects.opens_holdout; },
    [](Archive& a) -> bool& { return a.side_effects.writes_ledger; },
    [](Archive& a) -> bool& { return a.side_effects.writes_clipboard; },
    [](Archive& a) -> bool& { return a.side_effects.opens_trading_view; },
    [](Archive& a) -> bool& { return a.side_effects.publishes_report; },
    [](Archive& a) -> bool& { return a.side_effects.places_orders; },
    [](Archive& a) -> bool& { return a.side_effects.uses_network; },
    [](Archive& a) -> bool& { return a.side_effects.reads_input_files; },
    [](Archive& a) -> bool& { return a.side_effects.writes_files; },
};

// A copy of `record` with only the flag `on` set.
template <class Record, class Flag, std::size_t N>
Record with_only(Record record, const Flag (&flags)[N], Flag on) {
  // Clearing every flag first makes `on` the only true one, whatever the sealed record held.
  for (Flag flag : flags) flag(record) = false;
  on(record) = true;
  return record;
}

// Every text of a receipt distinct, escapes included, and no child receipts.
Receipt receipt_with_distinct_texts() {
  Receipt receipt = sealed_register_receipt();
  std::string* texts[] = {
      &receipt.schema,
      &receipt.engine,
      &receipt.status,
      &receipt.research_program_id,
      &receipt.program_fingerprint_sha256,
      &receipt.authority_record_fingerprint_sha256,
      &receipt.design_store_fingerprint_sha256_at_lock,
      &receipt.lineage_store_fingerprint_sha256_at_lock,
      &receipt.locked_at,
      &receipt.objective_fingerprint_sha256,
      &receipt.statement,
      &receipt.limitation,
      &receipt.receipt_fingerprint_sha256,
  };
  // Each text becomes "t" plus its index in this array, so any two texts swapped on read would
  // change the value.
  for (std::size_t i = 0; i < std::size(texts); ++i) *texts[i] = "t" + std::to_string(i);
  // Replaces t11 with a newline, quotes, a tab, a backslash and a two-byte UTF-8 letter to
  // exercise escaping on write and read.
  receipt.limitation = "line\n\"quoted\"\t\\ \xC3\xA9";
  // Checks that an empty string round-trips.
  receipt.schema = "";
  receipt.child_receipts.clear();
  return receipt;
}

TEST(LockedProgramRecordReaders, ReceiptsReadBackInEveryForm) {
  const Receipt sealed = sealed_register_receipt();
  for (Receipt read : read_every_form<read_locked_program_register_receipt>(
           sealed, write_locked_program_register_receipt,
           locked_program_register_receipt_to_value)) {
    // The stored fingerprint is cleared before recomputing, so each form must read back every
    // other field well enough to reproduce the sealed value.
    read.receipt_fingerprint_sha256.clear();
    EXPECT_EQ(fingerprint_locked_program_receipt(read), sealed.receipt_fingerprint_sha256);
  }

  std::vector<Receipt> variants = {receipt_with_distinct_texts()};
  // Adds thirteen variants, one for each flag, after the distinct-text variant.
  for (ReceiptFlag on : kReceiptFlags) variants.push_back(with_only(sealed, kReceiptFlags, on));
  for (const Receipt& receipt : variants) {
    read_every_form<read_locked_program_register_receipt>(
        receipt, write_locked_program_register_receipt, locked_program_register_receipt_to_value);
  }
  // Child receipts are also read on their own, outside any receipt.
  for (const LockedAiResearchProgramChildReceipt& child : sealed.child_receipts) {
    read_every_form<read_locked_program_child_receipt>(child, write_locked_program_child_receipt,
                                                       locked_program_child_receipt_to_value);
  }
}

TEST(LockedProgramRecordReaders, ArchivesReadBackInEveryForm) {
  // One verified entry carrying a full receipt and one blocked entry, so both optional fields
  // appear with and without values.
  const Archive sealed = sealed_archive(
      {verified_entry(sealed_register_receipt()), blocked_entry("ARP-00000000000000B1")});
  // The empty archive checks that a programs list with no entries round-trips.
  for (const Archive& original : {sealed, sealed_archive({})}) {
    for (Archive read : read_every_form<read_locked_program_archive>(
             original, write_locked_program_archive, locked_program_archive_to_value)) {
      read.archive_fingerprint_sha256.clear();
      EXPECT_EQ(fingerprint_locked_program_archive(read), original.archive_fingerprint_sha256);
    }
  }

  // Counts at their limits, texts no archive operation writes, an entry with
  // both a receipt and an empty blocked reason, and each flag alone.
  Archive odd = sealed;
  // Counts that disagree with the two entries, with UINT64_MAX among them, show that counts are
  // read as given and that the largest u64 is accepted.
  odd.program_count = 1;
  odd.verified_program_count = 0;
  odd.blocked_program_count = UINT64_MAX;
  odd.schema = "";
  odd.engine = "e";
  odd.status = " s ";
  // Uppercase hex reads back because the archive fingerprint is read as plain text.
  odd.archive_fingerprint_sha256 = std::string(64, 'F');
  Entry& entry = odd.programs[0];
  entry.blocked_reason = "";
  entry.schema = "t0";
  entry.status = "t1";
  entry.identity_status = "t2";
  entry.research_program_id = "t3";
  entry.program_fingerprint_sha256 = "t4";
  entry.locked_at = "t5";
  entry.entry_fingerprint_sha256 = "t6";
  std::vector<Archive> variants = {odd};
  // Adds fifteen variants, one for each archive flag.
  for (ArchiveFlag on : kArchiveFlags) variants.push_back(with_only(sealed, kArchiveFlags, on));
  for (const Archive& archive : variants) {
    read_every_form<read_locked_program_archive>(archive, write_locked_program_archive,
                                                 locked_program_archive_to_value);
  }
}

// `text` with the first `find` at or after `anchor` replaced.
std::string replaced(std::string text, std::string_view find, std::string_view replacement,
                     std::string_view anchor = "") {
  // An empty anchor finds position 0. An anchor that is not found gives npos, so the search misses
  // and the EXPECT_NE below reports `find`.
  const std::size_t at = text.find(find, text.find(anchor));
  EXPECT_NE(at, std::string::npos) << find;
  // On a miss the text is returned unchanged so the remaining cases still run.
  if (at != std::string::npos) text.replace(at, find.size(), replacement);
  return text;
}

// The value form of what `Read` reads from `text`, null for an absent record.
template <auto Read, auto ToValue>
JsonValue read_value(std::string_view text) {
  auto read = read_whole_json_text(text, Read);
  if (!read) {
    ADD_FAILURE() << read.error().text();
    // A text value that matches none of the expected values, so the caller's comparison fails as
    // well.
    return JsonValue::text("unreadable");
  }
  // The optional readers return an optional. The compile-time check maps an empty one to a null
  // value so it can be compared with JsonValue().
  if constexpr (requires { read->has_value(); }) {
    return read->has_value() ? ToValue(**read) : JsonValue();
  } else {
    return ToValue(*read);
  }
}

// Spellings other than the writers' that read the same records.
TEST(LockedProgramRecordReaders, OtherSpellingsReadTheSameRecords) {
  const Receipt receipt = sealed_register_receipt();
  const Entry verified = verified_entry(receipt);
  const Entry blocked = blocked_entry("ARP-00000000000000B1");
  // `neither` has no receipt and no reason; this is the record expected when both optional keys
  // are left out.
  Entry neither = blocked;
  neither.blocked_reason.reset();
  const Archive archive = sealed_archive({blocked});
  const std::string receipt_text = record_text(write_locked_program_register_receipt, receipt);
  const std::string blocked_text = record_text(write_locked_program_archive_entry, blocked);
  const std::string archive_text = record_text(write_locked_program_archive, archive);

  using ReadValue = JsonValue (*)(std::string_view);
  const ReadValue read_receipt =
      read_value<read_locked_program_register_receipt, locked_program_register_receipt_to_value>;
  const ReadValue read_entry =
      read_value<read_locked_program_archive_entry, locked_program_archive_entry_to_value>;
  const ReadValue read_optional_receipt = read_value<read_optional_locked_program_register_receipt,
                                                     locked_program_register_receipt_to_value>;
  const ReadValue read_optional_archive =
      read_value<read_optional_locked_program_archive, locked_program_archive_to_value>;

  struct Case {
    const char* name;
    ReadValue read;
    std::string text;
    JsonValue expected;
  };
  // Key names are matched after JSON escapes are resolved. Whitespace around a bare null is
  // accepted by the optional readers.
  const Case cases[] = {
      {"escaped key letter", read_receipt,
       replaced(receipt_text, R"("schema")", R"("sch\u0065ma")"),
       locked_program_register_receipt_to_value(receipt)},
      {"receipt left out", read_entry, replaced(blocked_text, R"("receipt":null,)", ""),
       locked_program_archive_entry_to_value(blocked)},
      {"reason left out", read_entry,
       replaced(record_text(write_locked_program_archive_entry, verified),
                R"("blockedReason":null,)", ""),
       locked_program_archive_entry_to_value(verified)},
      {"both left out", read_entry,
       replaced(replaced(blocked_text, R"("receipt":null,)", ""),
                R"("blockedReason":")" + std::string(kLockedProgramBlockedReason) + R"(",)", ""),
       locked_program_archive_entry_to_value(neither)},
      {"null receipt", read_optional_receipt, " null ", JsonValue()},
      {"present receipt", read_optional_receipt, receipt_text,
       locked_program_register_receipt_to_value(receipt)},
      {"null archive", read_optional_archive, "\tnull", JsonValue()},
      {"present archive", read_optional_archive, archive_text,
       locked_program_archive_to_value(archive)},
  };
  // Each case passes when the read's value form equals the expected one.
  for (const Case& c : cases) EXPECT_TRUE(c.read(c.text) == c.expected) << c.name;
}

// The key lists of the undeclared-key messages, written out independently of
// the readers.
constexpr char kReceiptKeys[] =
    "one of `schema`, `engine`, `status`, `researchProgramId`, `programFingerprintSha256`, "
    "`authorityRecordFingerprintSha256`, `designStoreFingerprintSha256AtLock`, "
    "`lineageStoreFingerprintSha256AtLock`, `lockedAt`, `objectiveFingerprintSha256`, "
    "`authorityVerified`, `temporalPredeclarationVerified`, `childRegistersVerified`, "
    "`childReceipts`, `programRegister`, `programRegisterVerification`, `createsRun`, "
    "`opensHoldout`, `writesLedger`, `writesClipboard`, `opensTradingView`, `publishesReport`, "
    "`placesOrders`, `usesNetwork`, `readsInputFiles`, `writesFiles`, `statement`, "
    "`limitation`, `receiptFingerprintSha256`";
constexpr char kChildKeys[] =
    "one of `designId`, `designFingerprintSha256`, `designLockedAt`, `lineageRecordedAt`, "
    "`lineageReceiptId`, `lineageRecordFingerprintSha256`, `childRegisterReceiptSha256`, "
    "`childTrialRegisterReceiptSha256`, `childVerificationReceiptSha256`";
constexpr char kArchiveKeys[] =
    "one of `schema`, `engine`, `status`, `programCount`, `verifiedProgramCount`, "
    "`blockedProgramCount`, `programs`, `readOnly`, `trainingOnly`, "
    "`metricsBlockedWhenIdentityIsUnverified`, `holdoutSelectionAllowed`, "
    "`crossDesignPerformanceRankingAllowed`, `createsRun`, `opensHoldout`, `writesLedger`, "
    "`writesClipboard`, `opensTradingView`, `publishesReport`, `placesOrders`, `usesNetwork`, "
    "`readsInputFiles`, `writesFiles`, `archiveFingerprintSha256`";
constexpr char kEntryKeys[] =
    "one of `schema`, `status`, `identityStatus`, `accountingSafeToRead`, `researchProgramId`, "
    "`programFingerprintSha256`, `lockedAt`, `receipt`, `blockedReason`, "
    "`entryFingerprintSha256`";
// This nested verification receipt spells the flag `opensTradingview` with a small v, unlike the
// other records. The error cases below use that difference to test each level.
constexpr char kRegisterVerificationKeys[] =
    "one of `schema`, `engine`, `status`, `verified`, `accountingSafeToRead`, "
    "`globalEffectiveTrialEstimateSafeToUse`, `expectedReportReceiptSha256`, "
    "`expectedReportBodyFingerprintSha256`, `expectedReportReceiptMatchesBody`, "
    "`recomputedReportReceiptSha256`, `expectedInputContractFingerprintSha256`, "
    "`recomputedInputContractFingerprintSha256`, `expectedDesignRegistryFingerprintSha256`, "
    "`recomputedDesignRegistryFingerprintSha256`, `expectedBranchRegistryFingerprintSha256`, "
    "`recomputedBranchRegistryFingerprintSha256`, `expectedMeasuredBranchMatrixFingerprintSha256`, "
    "`recomputedMeasuredBranchMatrixFingerprintSha256`, `createsRun`, `opensHoldout`, "
    "`writesLedger`, `writesClipboard`, `opensTradingview`, `publishesReport`, `placesOrders`, "
    "`usesNetwork`, `readsInputFiles`, `writesFiles`, `receiptFingerprintSha256`";

using ReadToText = std::string (*)(std::string_view);

// Returns "ok" or the error's text, which includes its position.
template <auto Read>
std::string read_to_text(std::string_view text) {
  auto read = read_whole_json_text(text, Read);
  return read ? "ok" : read.error().text();
}

std::string at(std::size_t column) { return " at line 1 column " + std::to_string(column); }

// The column of the last byte of the first `marker` at or after `anchor`.
std::size_t after(const std::string& text, std::string_view marker, std::string_view anchor = "") {
  // Where the marker starts plus its length: if the marker starts at 0-based index 5 and has 3
  // bytes, the result 8 is the 1-based column of its last byte.
  return text.find(marker, text.find(anchor)) + marker.size();
}

// A list form without its last value, and with one value more.
std::string shortened(const std::string& list) { return list.substr(0, list.rfind(',')) + "]"; }
// Replaces the closing bracket with ",7]", adding one element.
std::string lengthened(const std::string& list) { return list.substr(0, list.size() - 1) + ",7]"; }

TEST(LockedProgramRecordReaders, ErrorsAndPositions) {
  const ReadToText receipt = read_to_text<read_locked_program_register_receipt>;
  const ReadToText optional_receipt = read_to_text<read_optional_locked_program_register_receipt>;
  const ReadToText child = read_to_text<read_locked_program_child_receipt>;
  const ReadToText archive = read_to_text<read_locked_program_archive>;
  const ReadToText optional_archive = read_to_text<read_optional_locked_program_archive>;
  const ReadToText entry = read_to_text<read_locked_program_archive_entry>;
  const ReadToText entries = read_to_text<read_locked_program_archive_entries>;

  const Receipt built = sealed_register_receipt();
  const std::string receipt_object = record_text(write_locked_program_register_receipt, built);
  // TopOnly keeps the nested records as objects, so the length errors concern only the receipt's
  // own 29 elements.
  const std::string receipt_list = to_list_form(receipt_object, ListDepth::TopOnly);
  const std::string child_list = to_list_form(
      record_text(write_locked_program_child_receipt, built.child_receipts[0]), ListDepth::All);
  const std::string archive_object =
      record_text(write_locked_program_archive,
                  sealed_archive({verified_entry(built), blocked_entry("ARP-00000000000000B1")}));
  const std::string archive_list = to_list_form(archive_object, ListDepth::TopOnly);
  const std::string entry_list = to_list_form(
      record_text(write_locked_program_archive_entry, blocked_entry("ARP-00000000000000B1")),
      ListDepth::All);

  const auto in_receipt = [&](std::string_view find, std::string_view replacement,
                              std::string_view anchor = "") {
    return replaced(receipt_object, find, replacement, anchor);
  };
  const auto in_archive = [&](std::string_view find, std::string_view replacement,
                              std::string_view anchor = "") {
    return replaced(archive_object, find, replacement, anchor);
  };
  // The flag in either spelling, at each level that has one.
  const std::string receipt_small_v = in_receipt(R"("opensTradingView")", R"("opensTradingview")");
  // The anchor skips past the receipt's own flags so that only the nested record gets the capital
  // spelling.
  const std::string nested_capital_v = in_receipt(R"("opensTradingview")", R"("opensTradingView")",
                                                  R"("programRegisterVerification")");
  // The anchor lands after the programs list closes, so the archive's own flag is changed rather
  // than the one inside the embedded receipt.
  const std::string archive_small_v =
      in_archive(R"("opensTradingView")", R"("opensTradingview")", R"(],"readOnly")");
  // Puts the capital-V flag first in the first entry object, where it is unknown.
  const std::string entry_flag =
      in_archive(R"({"schema":"quorvane.locked_ai_research_program_archive_entry.v1")",
                 R"({"opensTradingView":false,"schema":"")");
  // Differs from `designId` only in letter case, which shows that key matching is case-sensitive.
  const std::string child_extra =
      in_receipt(R"({"designId")", R"({"designID":"","designId")", R"("childReceipts")");
  // Keys given twice (with equal values too), left out, or given null or another type.
  const std::string schema_twice = in_receipt(
      R"({"schema":)",
      R"({"schema":")" + std::string(kLockedProgramRegisterReceiptSchema) + R"(","schema":)");
  const std::string receipt_twice =
      in_archive(R"("receipt":null,)", R"("receipt":null,"receipt":null,)");
  // Two required keys are removed, but only `engine`, the earlier one in key order, is reported,
  // at the closing brace.
  const std::string no_engine_statement = replaced(
      in_receipt(R"("engine":")" + std::string(kLockedProgramCompilerEngine) + R"(",)", ""),
      R"("statement":")" + std::string(kLockedProgramReceiptStatement) + R"(",)", "");
  const std::string no_writes_files = in_archive(R"(,"writesFiles":false)", "", R"(],"readOnly")");
  // Cutting everything before the first "status" drops both `schema` and `engine`.
  const std::string no_schema_engine =
      "{" + archive_object.substr(archive_object.find(R"("status")"));
  // The old array is kept under "x" so the text stays well-formed JSON. The type error at null
  // comes before "x" would be rejected as unknown.
  const std::string null_children =
      in_receipt(R"("childReceipts":[)", R"("childReceipts":null,"x":[)");
  const std::string null_child = in_receipt(R"("childReceipts":[)", R"("childReceipts":[null,)");
  const std::string null_flag =
      in_receipt(R"("authorityVerified":true)", R"("authorityVerified":null)");
  const std::string null_register =
      in_receipt(R"("programRegister":{)", R"("programRegister":null,"x":{)");
  const std::string null_programs = in_archive(R"("programs":[)", R"("programs":null,"x":[)");
  const std::string null_locked_at =
      in_archive(R"("lockedAt":")", R"("lockedAt":null,"x":")", R"("programs")");
  const std::string true_receipt = in_archive(R"("receipt":null)", R"("receipt":true)");
  const std::string number_reason =
      in_archive(R"("blockedReason":")", R"("blockedReason":7,"x":")", R"("receipt":null)");
  // Replaces the archive's programCount of 2 with `value` for the count cases.
  const auto count = [&](std::string_view value) {
    return in_archive(R"("programCount":2)",
                      std::string(R"("programCount":)") + std::string(value));
  };
  // Leaves a trailing comma inside the programs list.
  const std::string entries_comma = in_archive(R"(}],"readOnly")", R"(},],"readOnly")");

  // Each case pairs a reader with an edited input and the exact error text, or "ok", that it must
  // produce.
  struct Case {
    ReadToText read;
    std::string text;
    std::string expected;
  };
  // Two missing keys report only the first. A list longer than expected reports trailing
  // characters rather than a length error. The entry still needs all ten list positions, optional
  // ones included. In "[[],]" the empty inner list fails as an entry before the trailing comma is
  // reached. `{"lockedAt":1}` fails at the value, column 13, before any missing key is checked.
  const Case cases[] = {
      // Unknown keys, among them the other spelling of the flag at every level.
      {receipt, receipt_small_v,
       "unknown field `opensTradingview`, expected " + std::string(kReceiptKeys) +
           at(after(receipt_small_v, R"("opensTradingview")", R"(},"createsRun")"))},
      {receipt, nested_capital_v,
       "unknown field `opensTradingView`, expected " + std::string(kRegisterVerificationKeys) +
           at(after(nested_capital_v, R"("opensTradingView")"))},
      {archive, archive_small_v,
       "unknown field `opensTradingview`, expected " + std::string(kArchiveKeys) +
           at(after(archive_small_v, R"("opensTradingview")", R"(],"readOnly")"))},
      {archive, entry_flag,
       "unknown field `opensTradingView`, expected " + std::string(kEntryKeys) +
           at(after(entry_flag, R"("opensTradingView")"))},
      {receipt, child_extra,
       "unknown field `designID`, expected " + std::string(kChildKeys) +
           at(after(child_extra, R"("designID")"))},
      // Repeated and missing keys.
      {receipt, schema_twice,
       "duplicate field `schema`" + at(after(schema_twice, R"(.v1","schema")"))},
      {archive, receipt_twice,
       "duplicate field `receipt`" + at(after(receipt_twice, R"(null,"receipt")"))},
      {receipt, "{}", "missing field `schema`" + at(2)},
      {receipt, no_engine_statement, "missing field `engine`" + at(no_engine_statement.size())},
      {archive, no_writes_files, "missing field `writesFiles`" + at(no_writes_files.size())},
      {archive, no_schema_engine, "missing field `schema`" + at(no_schema_engine.size())},
      {entry, R"({"receipt":null,"blockedReason":null})", "missing field `schema`" + at(37)},
      // List forms of the wrong length.
      {receipt, shortened(receipt_list),
       "invalid length 28, expected struct LockedAiResearchProgramRegisterReceipt with 29 "
       "elements" +
           at(shortened(receipt_list).size())},
      {receipt, lengthened(receipt_list),
       "trailing characters" + at(lengthened(receipt_list).size() - 1)},
      {child, shortened(child_list),
       "invalid length 8, expected struct LockedAiResearchProgramChildReceipt with 9 elements" +
           at(shortened(child_list).size())},
      {archive, shortened(archive_list),
       "invalid length 22, expected struct LockedAiResearchProgramArchive with 23 elements" +
           at(shortened(archive_list).size())},
      {archive, lengthened(archive_list),
       "trailing characters" + at(lengthened(archive_list).size() - 1)},
      {entry, shortened(entry_list),
       "invalid length 9, expected struct LockedAiResearchProgramArchiveEntry with 10 elements" +
           at(shortened(entry_list).size())},
      {entry, shortened(shortened(entry_list)),
       "invalid length 8, expected struct LockedAiResearchProgramArchiveEntry with 10 elements" +
           at(shortened(shortened(entry_list)).size())},
      {entries, "[[],]",
       "invalid length 0, expected struct LockedAiResearchProgramArchiveEntry "
       "with 10 elements" +
           at(3)},
      {archive, entries_comma, "trailing comma" + at(after(entries_comma, "},]"))},
      // Values of the wrong type, null among them.
      {receipt, null_children,
       "invalid type: null, expected a sequence" +
           at(after(null_children, R"("childReceipts":null)"))},
      {receipt, null_child,
       "invalid type: null, expected struct LockedAiResearchProgramChildReceipt" +
           at(after(null_child, "[null"))},
      {receipt, null_flag,
       "invalid type: null, expected a boolean" +
           at(after(null_flag, R"("authorityVerified":null)"))},
      {receipt, null_register,
       "invalid type: null, expected struct AiResearchProgramRegisterReport" +
           at(after(null_register, R"("programRegister":null)"))},
      {receipt, R"({"lockedAt":1})", "invalid type: integer `1`, expected a string" + at(13)},
      {archive, null_programs,
       "invalid type: null, expected a sequence" + at(after(null_programs, R"("programs":null)"))},
      {archive, null_locked_at,
       "invalid type: null, expected a string" + at(after(null_locked_at, R"("lockedAt":null)"))},
      {archive, true_receipt,
       "invalid type: boolean `true`, expected struct LockedAiResearchProgramRegisterReceipt" +
           at(after(true_receipt, R"("receipt":true)"))},
      {archive, number_reason,
       "invalid type: integer `7`, expected a string" +
           at(after(number_reason, R"("blockedReason":7)"))},
      {archive, "null",
       "invalid type: null, expected struct LockedAiResearchProgramArchive" + at(4)},
      // Counts.
      {archive, count("-1"),
       "invalid value: integer `-1`, expected u64" +
           at(after(count("-1"), R"("programCount":-1)"))},
      {archive, count("1.0"),
       "invalid type: floating point `1.0`, expected u64" +
           at(after(count("1.0"), R"("programCount":1.0)"))},
      {archive, count("1e0"),
       "invalid type: floating point `1.0`, expected u64" +
           at(after(count("1e0"), R"("programCount":1e0)"))},
      {archive, count("18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64" +
           at(after(count("18446744073709551616"), "551616"))},
      {archive, count(R"("2")"),
       "invalid type: string \"2\", expected u64" +
           at(after(count(R"("2")"), R"("programCount":"2")"))},
      {archive, count("18446744073709551615"), "ok"},
      // The optional readers and the end of the input.
      {optional_receipt, "nul", "EOF while parsing a value" + at(3)},
      {optional_archive, "nulx", "expected ident" + at(4)},
      {optional_archive, " true",
       "invalid type: boolean `true`, expected struct LockedAiResearchProgramArchive" + at(5)},
      {receipt, "  ", "EOF while parsing a value" + at(2)},
  };
  // Exponent and out-of-range numbers fail as floating point, and UINT64_MAX reads as "ok". A
  // non-null value such as " true" given to an optional reader is read as a full record and fails
  // on its type.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text.substr(0, 200);
}

}  // namespace
}  // namespace quorvane
