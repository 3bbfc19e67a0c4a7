/*
 * Tests the four Program operations (compile, verify, archive and verify_archive) on the golden
 * data folder and on folders built from the golden description. generated_folder is the shared
 * path: the description is changed, sealed, the sealed form edited and the result written to a
 * temporary folder; edit_program rewrites one Program record inside that sealed form. Successful
 * results are compared as canonical JSON with golden response payloads, and failures as plain text
 * through message_of. The last test changes every key of a receipt, an archive entry and an
 * archive with change, and checks that the equalities notice each change.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "json_reader/json_reader.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"
#include "unicode/unicode.h"

namespace quorvane {
namespace {

using Receipt = LockedAiResearchProgramRegisterReceipt;
using Archive = LockedAiResearchProgramArchive;

// The folder the golden cases run against, and the folder holding their requests and expected
// responses.
const std::string kGoldenFolder = join_path(test::kGoldenDataFolder, "folder");
const std::string kExpectedFolder = join_path(test::kGoldenDataFolder, "expected");

// The golden Programs (testdata/golden-data-folder/expected-ids.txt).
constexpr const char* kP1 = "ARP-D18C54FB2BCCA415";
constexpr const char* kP2 = "ARP-DA0EE2C5F42D4D25";
// Named by the seed-mismatch case, because it is the first of p2's Designs in stored order.
constexpr const char* kP2MeanReversionDesignId = "ANR-272208B00A85B5F9";
// The trace of breakout-55, a branch of p2's second Design.
constexpr const char* kBreakout55Trace =
    "ai-search-training-traces-v1/"
    "82846f12532ca8a9b0a547b4ad66a7df8c8759dbf0e9f8372bb03e649579a0d5.json";

// Gives "ok" on success, so one string comparison covers both the passing and the failing
// expectations.
template <class T>
std::string message_of(const RuntimeResult<T>& result) {
  return result ? "ok" : result.error();
}

// The golden description sealed by the builder, changed by `edit`, and written
// to a fresh folder.
std::unique_ptr<test::WrittenDataFolder> generated_folder(
    const std::function<void(DataFolderDescription&)>& describe = {},
    const std::function<void(SealedDataFolder&)>& edit = {}) {
  // Changes made through describe pass through the builder and are sealed with it. Changes made
  // through edit act on the already sealed form and reach the written folder without the builder
  // sealing them again.
  DataFolderDescription description = test::golden_description();
  if (describe) describe(description);
  SealedDataFolder sealed = test::seal(description);
  if (edit) edit(sealed);
  return std::make_unique<test::WrittenDataFolder>(sealed);
}

template <class Named>
Named& named(std::vector<Named>& items, std::string_view name) {
  // Stops the run instead of returning, since callers hold the returned reference.
  const auto found = std::ranges::find(items, name, &Named::name);
  if (found == items.end()) abnormal_stop("no description named " + std::string(name));
  return *found;
}

// The canonical text of the record under the one key of the payload of a
// golden response.
std::string expected_payload_text(const std::string& stdout_file) {
  const auto envelope =
      read_json_document(test::read_text_file(join_path(kExpectedFolder, stdout_file)));
  if (!envelope) abnormal_stop(stdout_file + ": " + envelope.error().text());
  // Takes the value of the payload object's first member.
  const JsonObject& payload = *envelope->if_object()->find("payload")->if_object();
  return canonical_json(payload.begin()->value);
}

// ---------------------------------------------------------------------------
// The expected responses on the golden folder, derived independently
// (testdata/golden-data-folder/derive_responses.py)

struct GoldenRequest {
  std::string operation;
  std::optional<std::string> research_program_id;
  std::optional<Receipt> expected_receipt;
  std::optional<Archive> expected_archive;
};

JsonReadResult<GoldenRequest> read_golden_request(JsonReader& reader) {
  // Built once. Undeclared keys are rejected, so a golden request with an extra key fails to read
  // instead of being ignored.
  static const RecordDescriptor<GoldenRequest> descriptor(
      "CliRequest", UndeclaredKeys::Reject,
      {{"operation", FieldPresence::Required, read_into<&GoldenRequest::operation, read_json_text>},
       {"researchProgramId", FieldPresence::Optional,
        read_into<&GoldenRequest::research_program_id, read_json_optional<read_json_text>>},
       {"expectedReceipt", FieldPresence::Optional,
        read_into<&GoldenRequest::expected_receipt, read_optional_locked_program_register_receipt>},
       {"expectedArchive", FieldPresence::Optional,
        read_into<&GoldenRequest::expected_archive, read_optional_locked_program_archive>}});
  return descriptor.read(reader);
}

// The operation's result in its value form, or its failure.
RuntimeResult<JsonValue> run(const GoldenRequest& request, const std::string& folder) {
  // Forwards a failure unchanged and converts a success with the given function, so all four
  // operations give the same result type.
  const auto value_of = [](const auto& result, auto to_value) -> RuntimeResult<JsonValue> {
    if (!result) return std::unexpected(result.error());
    return to_value(*result);
  };
  // Any operation name other than compile, verify and archive falls through to verify_archive.
  if (request.operation == "compile") {
    return value_of(compile_locked_ai_research_program(folder, *request.research_program_id),
                    locked_program_register_receipt_to_value);
  }
  if (request.operation == "verify") {
    return value_of(verify_locked_ai_research_program(folder, *request.expected_receipt),
                    locked_program_verification_receipt_to_value);
  }
  if (request.operation == "archive") {
    return value_of(archive_locked_ai_research_programs(folder), locked_program_archive_to_value);
  }
  return value_of(verify_locked_ai_research_program_archive(folder, *request.expected_archive),
                  locked_program_archive_verification_to_value);
}

TEST(ProgramOperations, GiveTheGoldenResponsesByteForByte) {
  std::size_t checked = 0;
  for (const test::GoldenCase& c : test::golden_cases()) {
    if (c.folder == "none") continue;  // answered by the front end alone

    const auto request = read_whole_json_text(
        test::read_text_file(join_path(kExpectedFolder, c.request_file)), read_golden_request);
    ASSERT_TRUE(request) << c.name << ": " << request.error().text();
    // Gives the folder this case runs against, built from the case and the golden folder.
    const test::GoldenCaseFolder folder(c, kGoldenFolder);
    const auto result = run(*request, *folder.path());
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    // Both sides are rendered with canonical_json, so this compares exact text.
    EXPECT_EQ(canonical_json(*result), expected_payload_text(c.stdout_file)) << c.name;
    ++checked;
  }
  // Guards against cases being skipped: exactly ten golden cases must have a folder.
  EXPECT_EQ(checked, 10u);
}

// ---------------------------------------------------------------------------
// compile

// The lock time of p1's Design and the record time of its lineage against the
// Program's lock, 2025-01-10T09:00:00Z. The first row is the golden folder.
TEST(CompileLockedAiResearchProgram, HoldsTheLockTimesInOrderAsInstants) {
  const std::string not_declared =
      "AI research Program child Design ANR-F8F99FED2B2C65F7 was not declared before its "
      "lineage.";
  struct Case {
    const char* design_locked_at;
    const char* lineage_recorded_at;
    std::string expected;
  };
  // Worked through: 10:00+01:00 is 09:00Z, equal to the Program lock, and passes; one nanosecond
  // past 09:00Z fails; 10:00+02:00 is 08:00Z and passes; 08:30-01:00 is 09:30Z and fails. For the
  // lineage, one nanosecond past the lock passes, while the same instant, 10:00+01:00 and
  // 10:30+02:00 (08:30Z) all fail.
  const Case cases[] = {
      {"2025-01-10T10:00:00+01:00", "2025-01-12T16:00:00Z", "ok"},
      {"2025-01-10T09:00:00.000000001Z", "2025-01-12T16:00:00Z", not_declared},
      {"2025-01-10T10:00:00+02:00", "2025-01-12T16:00:00Z", "ok"},
      {"2025-01-10T08:30:00-01:00", "2025-01-12T16:00:00Z", not_declared},
      {"2025-01-10T09:00:00Z", "2025-01-10T09:00:00.000000001Z", "ok"},
      {"2025-01-10T09:00:00Z", "2025-01-10T09:00:00Z", not_declared},
      {"2025-01-10T09:00:00Z", "2025-01-10T10:00:00+01:00", not_declared},
      {"2025-01-10T09:00:00Z", "2025-01-10T10:30:00+02:00", not_declared},
      {"2025-01-10T09:00:00Z", "recorded on Friday",
       "child lineage recordedAt must be one RFC 3339 timestamp."},
      // Both times are read before either is judged.
      {"2025-01-10T09:00:00.000000001Z", "recorded on Friday",
       "child lineage recordedAt must be one RFC 3339 timestamp."},
  };
  for (const Case& c : cases) {
    // The Design's created_at is what the compiled Design reports as its lock time here, so
    // setting it moves the Design lock.
    const auto folder = generated_folder([&c](DataFolderDescription& d) {
      DesignFolderDescription& design = named(d.designs, "p1-momentum");
      design.design.created_at = c.design_locked_at;
      design.lineage.recorded_at = c.lineage_recorded_at;
    });
    const auto receipt = compile_locked_ai_research_program(folder->path(), kP1);
    EXPECT_EQ(message_of(receipt), c.expected)
        << c.design_locked_at << " " << c.lineage_recorded_at;
  }
}

// The builder's folder compiles to the receipt bytes derived independently.
TEST(CompileLockedAiResearchProgram, GivesTheGoldenReceiptsFromAGeneratedFolder) {
  // Shows that the builder reproduces the golden folder: receipts from a freshly sealed folder
  // equal the golden response payloads.
  const auto folder = generated_folder();
  for (const auto& [id, response] :
       {std::pair{kP1, "compile-p1.stdout"}, {kP2, "compile-p2.stdout"}}) {
    const auto receipt = compile_locked_ai_research_program(folder->path(), id);
    ASSERT_TRUE(receipt) << id << ": " << receipt.error();
    EXPECT_EQ(canonical_json(locked_program_register_receipt_to_value(*receipt)),
              expected_payload_text(response))
        << id;
  }
}

// The Program `id` of a sealed folder's Program store, after `edit` changed
// its stored record: the record and the store are sealed again and the records
// put back in ID order. Gives the Program's new ID.
std::string edit_program(SealedDataFolder& folder, std::string_view id,
                         const std::function<void(JsonValue& record)>& edit) {
  // Copies the record list, edits one record, reseals it and replaces the whole store. Resealing
  // can change the record's ID, so the new ID is read back and returned.
  JsonList records = *folder.program_store->if_object()->find("records")->if_list();
  const auto record = std::ranges::find_if(records, [id](const JsonValue& r) {
    return *r.if_object()->find("researchProgramId")->if_text() == id;
  });
  if (record == records.end()) abnormal_stop("no Program " + std::string(id));
  edit(*record);
  reseal_program_authority_record(*record);
  std::string new_id(*record->if_object()->find("researchProgramId")->if_text());
  // Re-sorting by the possibly new ID keeps the store loadable, since a store with unsorted
  // records fails to load with its own text.
  std::ranges::sort(records, {}, [](const JsonValue& r) {
    return *r.if_object()->find("researchProgramId")->if_text();
  });
  folder.program_store = program_authority_store(std::move(records));
  return new_id;
}

TEST(CompileLockedAiResearchProgram, FailsOnTheFirstFaultWithItsText) {
  struct Case {
    std::string name;
    std::function<void(DataFolderDescription&)> describe;
    // Edits the sealed folder and gives the ID to compile.
    std::function<std::string(SealedDataFolder&)> edit;
    // The expected text, given the written folder.
    std::function<std::string(const std::string& folder)> expected;
  };
  // Wraps a fixed text as the expected function, which ignores the folder.
  const auto text = [](std::string t) { return [t](const std::string&) { return t; }; };
  // Replaces the store with a bare list, which does not load as a store, and gives the ID to
  // compile.
  const auto break_store = [](std::string id) {
    return [id](SealedDataFolder& f) {
      f.program_store = JsonValue::list({});
      return id;
    };
  };
  // The cases follow the order of compile's steps: the ID check, the store load, the lookup, the
  // field match, the child compilation and the program engine.
  const Case cases[] = {
      {"a lower-case ID, refused before the store is read",
       {},
       break_store("arp-d18c54fb2bcca415"),
       text("AI research Program ID is invalid.")},
      {"an invalid store",
       {},
       break_store(kP1),
       [](const std::string& folder) { return load_program_authority_store(folder).error(); }},
      {"an unknown Program",
       {},
       [](SealedDataFolder&) { return std::string("ARP-0123456789ABCDEF"); },
       text("AI research Program ARP-0123456789ABCDEF was not found.")},
      {"no store",
       {},
       [](SealedDataFolder& f) {
         // An absent store reports the Program as not found rather than as a load failure.
         f.program_store.reset();
         return std::string(kP1);
       },
       text(std::string("AI research Program ") + kP1 + " was not found.")},
      // Both Designs of p2 differ; the first in stored order is named.
      {"locked branch seeds that differ from the native Designs",
       {},
       [](SealedDataFolder& f) {
         return edit_program(f, kP2, [](JsonValue& record) {
           for (const std::size_t design : {0, 1}) {
             // One seed per Design is enough, since the branch lists are compared whole.
             set_json(record, {"program", "designs", design, "branches", std::size_t{0}, "seed"},
                      JsonValue::unsigned_int(7));
           }
           reseal_program_accounting(record);
         });
       },
       text(std::string("AI research Program child Design ") + kP2MeanReversionDesignId +
            " differs from its current locked authority.")},
      // The same instant as the native record's lock time, written otherwise.
      {"a Design lock time written differently",
       {},
       [](SealedDataFolder& f) {
         // Fails although the instant is the same, because the Design lock time is compared with
         // the native record as text.
         return edit_program(f, kP1, [](JsonValue& record) {
           set_json(record, {"program", "designs", std::size_t{0}, "designLockedAt"},
                    JsonValue::text("2025-01-10T09:00:00Z"));
         });
       },
       text("AI research Program child Design ANR-F8F99FED2B2C65F7 differs from its current "
            "locked authority.")},
      {"a child Design that does not compile",
       {},
       [](SealedDataFolder& f) {
         // Removing the trace of one p2 branch makes that child Design fail to compile, and
         // compile passes its failure through unchanged.
         std::erase_if(f.traces, [](const AiSearchTrainingTraceReceipt& trace) {
           return trace.run_id == "RUN-B-055";
         });
         return std::string(kP2);
       },
       [](const std::string& folder) {
         // The expected text is computed on the same folder, so the test does not depend on the
         // wording of the child failure.
         return compile_locked_native_design(folder, {std::string(test::kP2BreakoutDesignId), 4})
             .error();
       }},
      {"an engine failure",
       [](DataFolderDescription& d) {
         // Giving two p2 Designs the same mission ID passes every child check but is refused by
         // the program register engine, whose error arrives with its own prefix.
         named(d.designs, "p2-breakout").lineage.mission_id =
             named(d.designs, "p2-mean-reversion").lineage.mission_id;
       },
       [](SealedDataFolder&) { return std::string(kP2); },
       text("Tolvex parse error: Child research mission IDs must match their reports and be "
            "unique across the program.")},
  };
  for (const Case& c : cases) {
    std::string id;
    // The edit both changes the sealed folder and records the ID to compile.
    const auto folder = generated_folder(c.describe, [&](SealedDataFolder& f) { id = c.edit(f); });
    EXPECT_EQ(message_of(compile_locked_ai_research_program(folder->path(), id)),
              c.expected(folder->path()))
        << c.name;
  }
}

// ---------------------------------------------------------------------------
// verify

TEST(VerifyLockedAiResearchProgram, ReportsAnyDifferenceOfTheReceiptAsAMismatch) {
  // Compiled once; each case edits its own copy, so the folder side is the same in every case.
  const Receipt compiled = compile_locked_ai_research_program(kGoldenFolder, kP2).value();
  struct Case {
    const char* change;
    std::function<void(Receipt&)> edit;
    bool verified;
  };
  const Case cases[] = {
      {"none", [](Receipt&) {}, true},
      {"statement", [](Receipt& r) { r.statement += " "; }, false},
      {"a child's lineage record time",
       [](Receipt& r) { r.child_receipts[1].lineage_recorded_at = "2025-02-06T12:00:00Z"; }, false},
      {"the child order", [](Receipt& r) { std::ranges::reverse(r.child_receipts); }, false},
      {"a flag of the nested register verification",
       [](Receipt& r) { r.program_register_verification.opens_tradingview = true; }, false},
      {"the receipt fingerprint",
       [](Receipt& r) { r.receipt_fingerprint_sha256 = std::string(64, '0'); }, false},
  };
  for (const Case& c : cases) {
    Receipt expected = compiled;
    c.edit(expected);
    const auto verification = verify_locked_ai_research_program(kGoldenFolder, expected);
    ASSERT_TRUE(verification) << c.change << ": " << verification.error();
    // A difference is a mismatch with status identity_mismatch, not a failure: the call itself
    // still succeeds.
    EXPECT_EQ(verification->status, c.verified ? "verified" : "identity_mismatch") << c.change;
    EXPECT_EQ(verification->verified, c.verified) << c.change;
    EXPECT_EQ(verification->accounting_safe_to_read, c.verified) << c.change;
    // The fingerprints handed in and recomputed stand side by side.
    EXPECT_EQ(verification->expected_receipt_fingerprint_sha256,
              expected.receipt_fingerprint_sha256)
        << c.change;
    // The recomputed fingerprint is that of a fresh compile whatever was edited, since only the
    // expected copy changes.
    EXPECT_EQ(verification->recomputed_receipt_fingerprint_sha256,
              compiled.receipt_fingerprint_sha256)
        << c.change;
  }
}

// Recompiling comes first: a Program that does not compile is a failure, not
// a mismatch.
TEST(VerifyLockedAiResearchProgram, FailsWhereTheProgramDoesNotCompile) {
  Receipt expected = compile_locked_ai_research_program(kGoldenFolder, kP2).value();
  const test::FolderCopyWithout without(kGoldenFolder, kBreakout55Trace);
  // With a trace missing, verify fails with exactly compile's text before comparing anything.
  EXPECT_EQ(message_of(verify_locked_ai_research_program(without.path(), expected)),
            message_of(compile_locked_ai_research_program(without.path(), kP2)));
  // An unknown or malformed ID in the receipt also surfaces as compile's failure text.
  expected.research_program_id = "ARP-0123456789ABCDEF";
  EXPECT_EQ(message_of(verify_locked_ai_research_program(kGoldenFolder, expected)),
            "AI research Program ARP-0123456789ABCDEF was not found.");
  expected.research_program_id = "arp-da0ee2c5f42d4d25";
  EXPECT_EQ(message_of(verify_locked_ai_research_program(kGoldenFolder, expected)),
            "AI research Program ID is invalid.");
}

// ---------------------------------------------------------------------------
// archive and verify_archive

// A store whose records are out of order fails both operations, however the
// archive handed in reads.
TEST(ArchiveLockedAiResearchPrograms, FailsWithTheStoresText) {
  const auto folder = generated_folder({}, [](SealedDataFolder& f) {
    JsonList records = *f.program_store->if_object()->find("records")->if_list();
    // Reversing the records of a valid store leaves them unsorted.
    std::ranges::reverse(records);
    f.program_store = program_authority_store(std::move(records));
  });
  const std::string unsorted = "AI research Program authority records are duplicated or unsorted.";
  EXPECT_EQ(message_of(archive_locked_ai_research_programs(folder->path())), unsorted);
  // The archive handed in never gets read, because the store fails first.
  EXPECT_EQ(message_of(verify_locked_ai_research_program_archive(folder->path(), Archive{})),
            unsorted);
}

TEST(VerifyLockedAiResearchProgramArchive, JudgesTheBodyAndTheCurrentStoreApart) {
  TemporaryFolder missing;
  const std::string no_folder = join_path(missing.path(), "absent");
  TemporaryFolder no_records;
  ASSERT_TRUE(write_program_authority_store(no_records.path(), program_authority_store({})));
  const test::FolderCopyWithout without(kGoldenFolder, kBreakout55Trace);

  // golden has every Program compiled; empty comes from a folder that does not exist; older is
  // built while one trace is missing, so p2 is blocked.
  const Archive golden = archive_locked_ai_research_programs(kGoldenFolder).value();
  const Archive empty = archive_locked_ai_research_programs(no_folder).value();
  const Archive older = archive_locked_ai_research_programs(without.path()).value();
  Archive upper_case = golden;
  // Only the case of the hex digits differs, yet the body no longer matches, so the fingerprint is
  // compared as exact text.
  upper_case.archive_fingerprint_sha256 = ascii_uppercase(golden.archive_fingerprint_sha256);
  ASSERT_EQ(empty.status, "empty");
  ASSERT_EQ(older.status, "blocked");

  struct Case {
    const char* name;
    const Archive& expected;
    std::string folder;
    bool matches_body;
    bool matches_current_store;
  };
  const Case cases[] = {
      {"the empty archive, the folder still missing", empty, no_folder, true, true},
      {"the empty archive, a store without records", empty, no_records.path(), true, true},
      // Sealed correctly when the trace was missing; that Program compiles now.
      {"an older archive", older, kGoldenFolder, true, false},
      {"an upper-case fingerprint", upper_case, kGoldenFolder, false, false},
  };
  for (const Case& c : cases) {
    const auto receipt = verify_locked_ai_research_program_archive(c.folder, c.expected);
    ASSERT_TRUE(receipt) << c.name << ": " << receipt.error();
    // Verified needs both checks. The cases turn off one or both to show that they are judged
    // apart.
    const bool verified = c.matches_body && c.matches_current_store;
    EXPECT_EQ(receipt->expected_archive_fingerprint_matches_body, c.matches_body) << c.name;
    EXPECT_EQ(receipt->archive_matches_current_store, c.matches_current_store) << c.name;
    EXPECT_EQ(receipt->verified, verified) << c.name;
    EXPECT_EQ(receipt->safe_to_render_redacted_archive, verified) << c.name;
    EXPECT_EQ(receipt->status, verified ? "verified" : "identity_mismatch") << c.name;
    // The status and counts are those of the archive handed in.
    EXPECT_EQ(receipt->archive_status, c.expected.status) << c.name;
    EXPECT_EQ(receipt->program_count, c.expected.program_count) << c.name;
    EXPECT_EQ(receipt->verified_program_count, c.expected.verified_program_count) << c.name;
    EXPECT_EQ(receipt->blocked_program_count, c.expected.blocked_program_count) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The equalities that verify and verify_archive judge by

// `value` changed in a way that its reader keeps: a text gains a letter, a
// flag flips, a count grows, a list loses its last element, a nested record
// changes its receipt fingerprint, and null becomes `for_null`.
void change(JsonValue& value, const JsonValue& for_null) {
  // Each branch gives a value its reader still accepts, so the value read back differs from the
  // original in exactly one place.
  if (const auto text = value.if_text()) {
    value = JsonValue::text(std::string(*text) + "x");
  } else if (const bool* flag = value.if_boolean()) {
    value = JsonValue::boolean(!*flag);
  } else if (const std::uint64_t* count = value.if_unsigned()) {
    value = JsonValue::unsigned_int(*count + 1);
  } else if (JsonList* items = value.if_list()) {
    // ASSERT in a void function only returns early, so an empty list fails the test instead of
    // passing unchanged.
    ASSERT_FALSE(items->empty());
    items->pop_back();
  } else if (value.if_object()) {
    // A nested record is changed only at its receiptFingerprintSha256, which the text branch above
    // extends by one letter.
    edit_json(value, {"receiptFingerprintSha256"}, [](JsonValue& v) { change(v, JsonValue()); });
  } else {
    ASSERT_TRUE(value.is_null());
    // Null has no natural change, so the caller supplies what it becomes.
    value = for_null;
  }
}

// Every key of a record, changed alone and read back, makes the record
// unequal to the one it was written from; unchanged, it reads back equal. An
// archive changed in any key no longer matches the store it was built from.
TEST(LockedProgramEqualities, CompareEveryKey) {
  const Receipt receipt = compile_locked_ai_research_program(kGoldenFolder, kP2).value();
  const JsonValue receipt_value = locked_program_register_receipt_to_value(receipt);
  // p1 verified, p2 blocked.
  const test::FolderCopyWithout without(kGoldenFolder, kBreakout55Trace);
  // Built from the copy without the trace, so the archive holds both a verified and a blocked
  // entry and the null branch of change is exercised.
  const Archive archive = archive_locked_ai_research_programs(without.path()).value();
  ASSERT_EQ(archive.status, "blocked");

  // Reading back through canonical text confirms the edited value is still well formed; value()
  // ends the test if it is not.
  const auto read_receipt = [](const JsonValue& value) {
    return read_whole_json_text(canonical_json(value), read_locked_program_register_receipt)
        .value();
  };
  const auto read_entries = [](const JsonValue& value) {
    return std::vector{
        read_whole_json_text(canonical_json(value), read_locked_program_archive_entry).value()};
  };

  // Each key of the receipt, and each key of its first child receipt.
  std::vector<std::vector<JsonPathStep>> receipt_paths;
  // Collects each top-level key, and each key of the first child receipt, as a separate path.
  for (const JsonMember& member : *receipt_value.if_object()) receipt_paths.push_back({member.key});
  const JsonValue& child = receipt_value.if_object()->find("childReceipts")->if_list()->front();
  for (const JsonMember& member : *child.if_object()) {
    receipt_paths.push_back({"childReceipts", std::size_t{0}, member.key});
  }
  // The unedited receipt must read back equal; otherwise the not-equal checks below would prove
  // nothing.
  EXPECT_TRUE(locked_program_receipts_equal(receipt, read_receipt(receipt_value)));
  for (const auto& path : receipt_paths) {
    JsonValue edited = receipt_value;
    edit_json(edited, path, [](JsonValue& v) { change(v, JsonValue()); });
    EXPECT_FALSE(locked_program_receipts_equal(receipt, read_receipt(edited)))
        << std::get<std::string_view>(path.back()) << (path.size() > 1 ? " of a child" : "");
  }

  for (const LockedAiResearchProgramArchiveEntry& entry : archive.programs) {
    const JsonValue entry_value = locked_program_archive_entry_to_value(entry);
    const std::vector original{entry};
    EXPECT_TRUE(archive_entries_equal(original, read_entries(entry_value)));
    for (const JsonMember& member : *entry_value.if_object()) {
      JsonValue edited = entry_value;
      // A null receipt becomes a receipt, a null blocked reason the empty text.
      const JsonValue for_null = member.key == "receipt" ? receipt_value : JsonValue::text("");
      edit_json(edited, {member.key}, [&](JsonValue& v) { change(v, for_null); });
      EXPECT_FALSE(archive_entries_equal(original, read_entries(edited)))
          << entry.research_program_id << " " << member.key.view();
    }
  }
  // Lists of different length are unequal even when the shorter is a prefix of the longer.
  EXPECT_FALSE(archive_entries_equal(archive.programs, {archive.programs.front()}));

  const JsonValue archive_value = locked_program_archive_to_value(archive);
  for (const JsonMember& member : *archive_value.if_object()) {
    JsonValue edited = archive_value;
    edit_json(edited, {member.key}, [](JsonValue& v) { change(v, JsonValue()); });
    // Verified against the same folder the archive was built from, so only the edited key can
    // cause the mismatch.
    const auto verification = verify_locked_ai_research_program_archive(
        without.path(),
        read_whole_json_text(canonical_json(edited), read_locked_program_archive).value());
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_FALSE(verification->archive_matches_current_store) << member.key.view();
  }
}

}  // namespace
}  // namespace quorvane
