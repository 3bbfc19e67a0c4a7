// Canonical writing plus SHA-256 of a large record, and SHA-256 alone on large
// blocks (compare with `openssl speed -evp sha256`).
#include <benchmark/benchmark.h>

#include "canonical_json/canonical_json.h"

namespace quorvane {
namespace {

// Builds a list of 20,000 objects whose five keys are inserted in non-alphabetical order ("seed"
// comes before "returns" and "measured"). The values mix plain and escaped texts, full-range
// unsigned integers, floats and booleans. Starting the state at 7 makes every run build the same
// record.
JsonValue large_record() {
  JsonList records;
  std::uint64_t state = 7;
  for (int r = 0; r < 20'000; ++r) {
    // A 64-bit linear congruential step that wraps modulo 2^64 through unsigned arithmetic, so the
    // seeds spread over the whole uint64 range.
    state = state * 6364136223846793005u + 1442695040888963407u;
    JsonObject object;
    object.insert("branchId", JsonValue::text("branch-" + std::to_string(r)));
    object.insert("family", JsonValue::text("momentum \"macro\" family"));
    object.insert("seed", JsonValue::unsigned_int(state));
    // 1e16 lies above 2^53, where adjacent doubles are 2 apart. So 1e16 + r rounds to an even
    // integer, for example r = 1 gives 1e16.
    object.insert("returns", JsonValue::list({JsonValue::float_number(0.00123 * r),
                                              JsonValue::float_number(-1.5e-7 * r),
                                              JsonValue::float_number(1e16 + r)}));
    object.insert("measured", JsonValue::boolean(r % 2 == 0));
    records.push_back(JsonValue::object(std::move(object)));
  }
  return JsonValue::list(std::move(records));
}

void BM_CanonicalWriteAndFingerprint(benchmark::State& state) {
  const JsonValue record = large_record();
  // The canonical text is written once, outside the timed loop, only to learn its length. That
  // length serves as the bytes per iteration in the throughput figure.
  const std::size_t bytes = canonical_json(record).size();
  for (auto _ : state) benchmark::DoNotOptimize(sorted_key_fingerprint(record));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CanonicalWriteAndFingerprint)->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state) {
  // Each block is state.range(0) copies of 'x', here 16 KiB and 16 MiB.
  const std::string block(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(sha256_hex(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Sha256)->Arg(16 * 1024)->Arg(16 * 1024 * 1024);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
