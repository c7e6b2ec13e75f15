// Cost of the serialised object form for a directory object of 40 attributes:
// writing it, unpacking all of it, and reading one attribute lazily, each set
// beside a plain memcpy of the same number of bytes (same bytes/second scale).
//
//   build/bench/adobject_bench --benchmark_counters_tabular=true
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "juvo/lumo/adobject.h"
#include "tests/juvo/lumo/adobject_sample.h"

namespace {

std::string serializedBytes() {
  vorn::ADObject o = adobject_sample::fortyAttributes();
  vorn::ADSerializer* s = o.getSerialized();
  return std::string(s->get(), s->len());
}

void reportBytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["bytes"] = static_cast<double>(n);
}

// The baseline: copying the serialised bytes once.
void BM_Memcpy(benchmark::State& state) {
  const std::string bytes = serializedBytes();
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  reportBytes(state, bytes.size());
}

// Writing the whole form: size computation, one allocation, the writer.
void BM_Serialize(benchmark::State& state) {
  vorn::ADObject o = adobject_sample::fortyAttributes();
  if (o.size() != 40) state.SkipWithError("the object does not hold 40 attributes");
  size_t n = 0;
  for (auto _ : state) {
    (*o.begin()).second.m_serialClean = false;  // one change forces a rewrite
    vorn::ADSerializer* s = o.getSerialized();
    n = s->len();
    benchmark::DoNotOptimize(s->get());
  }
  reportBytes(state, n);
}

// Unpacking every attribute of an object over stored bytes.
void BM_Deserialize(benchmark::State& state) {
  std::string bytes = serializedBytes();
  for (auto _ : state) {
    vorn::ADObject o(bytes.size(), &bytes[0], false, nullptr);
    o.deSerialize(false);
    benchmark::DoNotOptimize(o.size());
  }
  reportBytes(state, bytes.size());
}

// Reading one attribute of an object over stored bytes: binary search and one
// record, the rest stays packed.
void BM_LazyFind(benchmark::State& state) {
  std::string bytes = serializedBytes();
  for (auto _ : state) {
    vorn::ADObject o(bytes.size(), &bytes[0], false, nullptr);
    benchmark::DoNotOptimize(o["sAMAccountName"].m_values.size());
  }
  reportBytes(state, bytes.size());
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Serialize);
BENCHMARK(BM_Deserialize);
BENCHMARK(BM_LazyFind);

}  // namespace

BENCHMARK_MAIN();
