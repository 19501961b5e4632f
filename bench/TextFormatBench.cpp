// Cost of the number texts the main screen redraws several times a second.
#include <benchmark/benchmark.h>

#include "platform/text/NumberFormat.h"

namespace {

using platform::text::format_double;

void format_each(benchmark::State& state, const char* format) {
    double value = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_double(value, format));
        value += 0.37;
    }
}

// Exact ties at the 15th digit take the slow exact-expansion path.
void BM_GeneralTie(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_double(1000000000000005.0, "G"));
    }
}

}  // namespace

BENCHMARK_CAPTURE(format_each, fixed_3, "F3");
BENCHMARK_CAPTURE(format_each, custom_0_00, "#0.##");
BENCHMARK_CAPTURE(format_each, grouped_n0, "N0");
BENCHMARK_CAPTURE(format_each, general, "G");
BENCHMARK(BM_GeneralTie);
