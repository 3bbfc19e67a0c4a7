// Reads a large store-like document into the value tree and reports bytes/s,
// plus the peak heap use of one read relative to the document size.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "canonical_json/canonical_json.h"
#include "counting_allocator.h"
#include "json_reader/json_reader.h"

namespace {

std::string hex_digits(std::uint64_t seed, std::size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::size_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out += kHex[x & 15];
  }
  return out;
}

// A store of `records` records, pretty-printed with two-space indentation like
// a file another program wrote: identifiers, fingerprints, free texts with
// escapes, counts, floats, flags, a nested object, a metadata map and a return
// series.
std::string store_document(std::size_t records) {
  std::string doc = "{\n  \"schema\": \"quorvane.native_research_design_store.v1\",\n";
  doc += "  \"version\": 1,\n  \"records\": [\n";
  for (std::size_t i = 0; i < records; ++i) {
    if (i > 0) doc += ",\n";
    doc += "    {\n";
    doc += "      \"designId\": \"ANR-" + hex_digits(i, 16) + "\",\n";
    doc += "      \"researchMissionId\": \"mission-" + std::to_string(i % 97) + "\",\n";
    doc += "      \"designFingerprintSha256\": \"" + hex_digits(i + 1, 64) + "\",\n";
    doc +=
        "      \"hypothesis\": \"Momentum persists after \\\"earnings\\\" drift; line\\nbreak "
        "and caf\\u00e9 \xC3\xA9.\",\n";
    doc += "      \"lockedAt\": \"2024-05-0" + std::to_string(1 + i % 9) + "T12:00:00Z\",\n";
    doc += "      \"minimumPairOverlap\": " + std::to_string(30 + i % 1000) + ",\n";
    doc += "      \"seed\": " + std::to_string(18446744073709551615ULL - i) + ",\n";
    doc += "      \"holdoutUsedForSelection\": false,\n";
    doc += "      \"parentBranchId\": null,\n";
    doc +=
        "      \"attestation\": {\n        \"allConsideredBranchesDeclared\": true,\n"
        "        \"allBranchesLockedBeforeFirstProof\": true,\n"
        "        \"attestedBy\": \"deterministic_system_rule\"\n      },\n";
    doc += "      \"metadata\": {\"runId\": \"run-" + std::to_string(i) +
           "\", \"proofKey\": \"PK-" + hex_digits(i + 2, 12) + "\"},\n";
    doc += "      \"trainingReturns\": [";
    for (int k = 0; k < 24; ++k) {
      if (k > 0) doc += ", ";
      doc += quorvane::float_text(
          static_cast<double>((i * 31 + static_cast<std::size_t>(k) * 17) % 2001) / 100000.0 -
          0.01);
    }
    doc += "]\n    }";
  }
  doc += "\n  ],\n  \"storeFingerprintSha256\": \"" + hex_digits(7, 64) + "\"\n}\n";
  return doc;
}

void BM_ReadStoreDocument(benchmark::State& state) {
  const std::string doc = store_document(static_cast<std::size_t>(state.range(0)));
  // One read into fresh memory first, as a process reads a store once: its
  // speed includes the page faults of a heap that has not been touched yet.
  const auto cold_start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(quorvane::read_json_document(doc));
  const std::chrono::duration<double> cold = std::chrono::steady_clock::now() - cold_start;
  state.counters["first_read_MBps"] = static_cast<double>(doc.size()) / cold.count() / 1e6;

  std::size_t peak_over_document = 0;
  for (auto _ : state) {
    const std::size_t live_before = quorvane::counting_allocator::restart_peak();
    auto value = quorvane::read_json_document(doc);
    if (!value) state.SkipWithError(value.error().text().c_str());
    peak_over_document = quorvane::counting_allocator::peak_bytes - live_before;
    benchmark::DoNotOptimize(value);
    // Freeing the tree is not part of reading.
    state.PauseTiming();
    value = quorvane::JsonValue();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
  state.counters["document_MiB"] = static_cast<double>(doc.size()) / (1024.0 * 1024.0);
  state.counters["peak_heap_per_document_byte"] =
      static_cast<double>(peak_over_document) / static_cast<double>(doc.size());
}
BENCHMARK(BM_ReadStoreDocument)->Arg(40'000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The same document skipped by the skip rule: the cost of the byte-level pass.
void BM_SkipStoreDocument(benchmark::State& state) {
  const std::string doc = store_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto skipped = quorvane::read_whole_json_text(
        doc, [](quorvane::JsonReader& reader) { return reader.skip_value(); });
    if (!skipped) state.SkipWithError(skipped.error().text().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_SkipStoreDocument)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
