/*
 * Tests for verify_trace_against_evidence_ledger and training_trace_path. Each case seals a fresh
 * golden data-folder description and edits the store of mission VESK-MISSION-A in memory, and
 * sometimes the in-memory trace of RUN-A-001 as well. It then writes the folder and binds the
 * trace against it. The result is compared as one string, either "ok" or the exact error text. The
 * cases cover field-by-field agreement of the selected event, the parsing of the observation
 * count, the receipt-fingerprint binding, the uniqueness of the selected and measured events, and
 * the identity checks on the Run and the mission.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "unicode/unicode.h"

namespace quorvane {
namespace {

// The golden Run "RUN-A-001" of mission "VESK-MISSION-A", whose ledger holds
// the declaration, proposal, measurement and selection (events 0 to 3) of its
// branch, all in one commit. The observation count is 5.
constexpr std::size_t kMeasured = 2;
// Indices into EvidenceStorePlan::events of the golden branch; editing events[kSelected] changes
// the one event the binding looks up for the trace's Run.
constexpr std::size_t kSelected = 3;

using StoreEdit = std::function<void(EvidenceStorePlan&)>;
using TraceEdit = std::function<void(AiSearchTrainingTraceReceipt&)>;

// Binds the golden trace of RUN-A-001 after `edit` changed its mission's
// evidence store and `edit_trace` the trace (which is not written: the
// binding takes the trace already read).
std::string bind_after(const StoreEdit& edit, const TraceEdit& edit_trace = {}) {
  // Sealed anew on each call, so an edit made by one case never reaches another.
  SealedDataFolder folder = test::seal(test::golden_description());
  EvidenceStorePlan& store = folder.evidence_stores.front();
  // Makes a reordered fixture show up as a failure, instead of letting the edit land on another
  // mission's store.
  EXPECT_EQ(store.header.mission_id, "VESK-MISSION-A");
  edit(store);
  // A copy: edit_trace changes only the argument passed to the binding, and the folder written
  // below keeps the unedited trace.
  AiSearchTrainingTraceReceipt trace = folder.traces.front();
  EXPECT_EQ(trace.run_id, "RUN-A-001");
  // The default empty std::function means no trace edit.
  if (edit_trace) edit_trace(trace);
  // Written only after the edits, so the files on disk hold the edited store.
  const test::WrittenDataFolder written(folder);
  const auto bound = verify_trace_against_evidence_ledger(written.path(), trace);
  return bound ? "ok" : bound.error();
}

std::string& selected_metadata(EvidenceStorePlan& store, const std::string& key) {
  // at() throws if the key is absent, so cases that remove a key call erase directly instead.
  return store.events[kSelected].metadata.at(key);
}

// Every disagreement gives the same generic message, whichever field differs, so these rows prove
// only that each field takes part in the comparison.
TEST(VerifyTraceAgainstEvidenceLedger, HoldsTheSelectedEventToTheTraceRowByRow) {
  const std::string differ =
      "AI search training trace fields differ from the selected ledger branch.";
  struct Case {
    const char* name;
    StoreEdit edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"valid", [](EvidenceStorePlan&) {}, "ok"},
      {"selected event without a proof key",
       [](EvidenceStorePlan& s) { s.events[kSelected].proof_key.reset(); }, differ},
      {"selected event of another proof key",
       [](EvidenceStorePlan& s) { s.events[kSelected].proof_key = "PK-A-002"; }, differ},
      {"evidence receipt in upper case",
       [](EvidenceStorePlan& s) {
         // An upper-case copy of the same hex digest still counts as a mismatch, so this field is
         // compared byte for byte. Compare the receipt key below, where upper case is a parse
         // error instead.
         std::string& v = selected_metadata(s, "researchEvidenceReceiptSha256");
         v = ascii_uppercase(v);
       },
       differ},
      {"no candidate universe",
       [](EvidenceStorePlan& s) {
         s.events[kSelected].metadata.erase("candidateUniverseFingerprintSha256");
       },
       differ},
      {"another proof dataset",
       [](EvidenceStorePlan& s) {
         // Sixty-four 'd' characters are well-formed lowercase SHA-256 hex, so only the
         // disagreement can fail here, not the format.
         selected_metadata(s, "aiSearchProofDatasetFingerprintSha256") = std::string(64, 'd');
       },
       differ},
      {"another training scope",
       [](EvidenceStorePlan& s) {
         selected_metadata(s, "aiSearchTrainingScopeFingerprintSha256") = std::string(64, 'd');
       },
       differ},
      {"another return series",
       [](EvidenceStorePlan& s) {
         selected_metadata(s, "aiSearchTrainingReturnSeriesFingerprintSha256") =
             std::string(64, 'd');
       },
       differ},
      {"no observation count",
       [](EvidenceStorePlan& s) {
         s.events[kSelected].metadata.erase("aiSearchTrainingObservationCount");
       },
       differ},
  };
  // The row name is streamed so that a failure identifies its row.
  for (const Case& c : cases) EXPECT_EQ(bind_after(c.edit), c.expected) << c.name;
}

// The golden count is 5. An optional single '+' and leading zeros are accepted; any sign other
// than one '+', whitespace, a fraction, hex or overflow is rejected. For example,
// 18446744073709551621 is 2^64 + 5, which would wrap to 5 in 64 bits, so it must fail as out of
// range.
TEST(VerifyTraceAgainstEvidenceLedger, ReadsTheObservationCountAsUnsignedDecimal) {
  const std::string differ =
      "AI search training trace fields differ from the selected ledger branch.";
  for (const auto& [count, expected] : std::vector<std::pair<std::string, std::string>>{
           {"5", "ok"},
           {"+5", "ok"},
           {"0005", "ok"},
           {"+05", "ok"},
           {"6", differ},
           {"", differ},
           {"+", differ},
           {"++5", differ},
           {"-5", differ},
           {" 5", differ},
           {"5 ", differ},
           {"5.0", differ},
           {"0x5", differ},
           {"18446744073709551621", differ},
       }) {
    // The lambda captures count by reference, which holds because bind_after runs it before the
    // loop moves on.
    EXPECT_EQ(bind_after([&](EvidenceStorePlan& s) {
                selected_metadata(s, "aiSearchTrainingObservationCount") = count;
              }),
              expected)
        << '"' << count << '"';
  }
}

// There are three outcomes for the trace-receipt key: absent means unbound, upper case fails its
// format check before any comparison, and a well-formed but different digest fails the
// verification.
TEST(VerifyTraceAgainstEvidenceLedger, VerifiesTheTraceAgainstTheFingerprintTheLedgerBinds) {
  const std::string key = "aiSearchTrainingTraceReceiptSha256";
  EXPECT_EQ(bind_after([&](EvidenceStorePlan& s) { s.events[kSelected].metadata.erase(key); }),
            "AI search training trace is not bound by the selected ledger branch.");
  EXPECT_EQ(bind_after([&](EvidenceStorePlan& s) {
              std::string& v = selected_metadata(s, key);
              v = ascii_uppercase(v);
            }),
            "Tolvex parse error: AI search training trace expected training trace receipt must be "
            "lowercase SHA-256.");
  // The message lists expected as the ledger's value. The observed and body digests agree with
  // each other, and so do the stored and canonical return fingerprints, because the trace itself
  // is unchanged.
  const std::string other(64, 'a');
  EXPECT_EQ(bind_after([&](EvidenceStorePlan& s) { selected_metadata(s, key) = other; }),
            "AI search training trace verification failed: durable_ledger_receipt_binding; "
            "expected=" +
                other +
                ", observed=5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6"
                ", body=5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6"
                ", stored_returns=3c0f3437c31ba59f7fa47eeba35295f9a51983b6785851180764e92d04a48f51"
                ", canonical_returns="
                "3c0f3437c31ba59f7fa47eeba35295f9a51983b6785851180764e92d04a48f51.");
  // A trace that disagrees with itself names every mismatch, in the receipt's
  // order; the stored series fingerprint is the trace's own.
  EXPECT_EQ(bind_after([](EvidenceStorePlan&) {},
                       [](AiSearchTrainingTraceReceipt& t) {
                         // Only the trace's stored series fingerprint changes. Expected and
                         // observed still agree, but the recomputed body and the series both
                         // disagree, and both are named.
                         t.training_return_series_fingerprint_sha256 = std::string(64, 'b');
                       }),
            "AI search training trace verification failed: receipt_body, training_return_series; "
            "expected=5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6"
            ", observed=5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6"
            ", body=8b95829df96b7999d4c9ad7d8771e7ce5339df4c6f660ec44ffaa23f5554a4b8"
            ", stored_returns=" +
                std::string(64, 'b') +
                ", canonical_returns="
                "3c0f3437c31ba59f7fa47eeba35295f9a51983b6785851180764e92d04a48f51.");
}

TEST(VerifyTraceAgainstEvidenceLedger, NeedsOneSelectedAndOneMatchingMeasuredEvent) {
  // Changing only the case of the Run ID leaves no selected event for RUN-A-001, which shows that
  // Run IDs are compared exactly.
  EXPECT_EQ(bind_after([](EvidenceStorePlan& s) { s.events[kSelected].run_id = "run-a-001"; }),
            "AI search training trace requires exactly one durable selected branch.");
  // A second branch of the mission, selected under the trace's Run as well.
  EXPECT_EQ(bind_after([](EvidenceStorePlan& s) {
              // Copies the four golden events into a second branch with new hypothesis and branch
              // IDs. The measured copy moves to RUN-A-002, but the selected copy keeps RUN-A-001,
              // so two selected events name the trace's Run.
              ResearchLedgerEvent declared = s.events[0];
              declared.hypothesis_id = "NRH-0000000000000002";
              ResearchLedgerEvent proposed = s.events[1];
              proposed.hypothesis_id = declared.hypothesis_id;
              proposed.branch_id = "NRB-0000000000000002";
              ResearchLedgerEvent measured = s.events[kMeasured];
              measured.hypothesis_id = declared.hypothesis_id;
              measured.branch_id = proposed.branch_id;
              measured.run_id = "RUN-A-002";
              ResearchLedgerEvent selected = s.events[kSelected];
              selected.hypothesis_id = declared.hypothesis_id;
              selected.branch_id = proposed.branch_id;
              s.events.insert(s.events.end(), {declared, proposed, measured, selected});
              // One commit of all eight events: four golden and four added.
              s.commit_event_counts = {s.events.size()};
            }),
            "AI search training trace requires exactly one durable selected branch.");
  // The selected branch still exists, but its measured event is under another Run, and then under
  // another proof key; either one leaves no exact match.
  EXPECT_EQ(bind_after([](EvidenceStorePlan& s) { s.events[kMeasured].run_id = "RUN-A-002"; }),
            "AI search training trace selected branch lacks one exact measured event.");
  EXPECT_EQ(bind_after([](EvidenceStorePlan& s) { s.events[kMeasured].proof_key = "PK-A-002"; }),
            "AI search training trace selected branch lacks one exact measured event.");
}

TEST(VerifyTraceAgainstEvidenceLedger, ChecksTheRunAndTheMissionOfTheStore) {
  // A trailing space makes the Run ID itself invalid, and this is reported before any ledger
  // lookup.
  EXPECT_EQ(bind_after([](EvidenceStorePlan&) {},
                       [](AiSearchTrainingTraceReceipt& t) { t.run_id += ' '; }),
            "AI search training trace Run ID is invalid.");
  // A blank mission ID fails in the evidence reader's parse, before any store comparison.
  EXPECT_EQ(bind_after([](EvidenceStorePlan&) {},
                       [](AiSearchTrainingTraceReceipt& t) { t.research_mission_id = " "; }),
            "Tolvex parse error: Research evidence mission ID is empty or too long.");
  // The store found under the trace's mission records another mission.
  EXPECT_EQ(bind_after([](EvidenceStorePlan& s) {
              // The mission_id is kept at the trace's mission so that the store is still found;
              // only its header disagrees.
              s.mission_id = s.header.mission_id;
              s.header.mission_id = "VESK-MISSION-Z";
            }),
            "AI search training trace mission identity is inconsistent.");
}

TEST(TrainingTracePath, HashesTheRunIdAsGiven) {
  // The file name is a 64-hex digest of the Run ID under the versioned folder, with a .json
  // suffix.
  EXPECT_EQ(training_trace_path("/data", "RUN-B-055"),
            "/data/ai-search-training-traces-v1/"
            "82846f12532ca8a9b0a547b4ad66a7df8c8759dbf0e9f8372bb03e649579a0d5.json");
  // No trimming happens before hashing: a trailing space gives another path.
  EXPECT_NE(training_trace_path("/data", "RUN-B-055 "), training_trace_path("/data", "RUN-B-055"));
}

}  // namespace
}  // namespace quorvane
