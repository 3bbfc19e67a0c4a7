// Test support: a valid training trace and the means to reseal a changed one
// and write it as a trace file. Linked into tests only
// (quorvane_training_trace_testing).
#pragma once

#include <string>

#include "ai_search_training_trace/ai_search_training_trace.h"

namespace quorvane::test {

// The trace of testdata/golden_training_trace.json: native source, seven
// returns, three inner trials with the complete inner count 2.5, eligible and
// sealed. Identity texts: mission "MISSION-7", Run "RUN-0001", proof key
// "PK-0001"; fingerprints 1111…, 2222…, 3333…, 4444… and 5555… for the proof
// dataset, training scope, candidate universe, selected candidate and
// research evidence receipt.
AiSearchTrainingTraceReceipt training_trace_fixture();

// Seals a changed trace as its producer would: the return-series fingerprint
// from the returns, then the body fingerprint into receiptFingerprintSha256.
// Nothing else is touched (observationCount, status and eligibility stay as
// they are).
void reseal_training_trace(AiSearchTrainingTraceReceipt& trace);

// The text of a trace file holding `trace`: its value form as compact JSON.
std::string training_trace_file_text(const AiSearchTrainingTraceReceipt& trace);

}  // namespace quorvane::test
