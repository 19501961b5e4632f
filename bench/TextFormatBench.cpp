// Cost of the number texts the main screen redraws several times a second.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>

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

// The baselines: the standard library's shortest text, and printf's, for the same values.
void to_chars_each(benchmark::State& state) {
    double value = 1234.5678;
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, value));
        value += 0.37;
    }
}

void snprintf_each(benchmark::State& state, const char* format) {
    double value = 1234.5678;
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, format, value));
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
BENCHMARK(to_chars_each);
BENCHMARK_CAPTURE(snprintf_each, fixed_3, "%.3f");
BENCHMARK_CAPTURE(snprintf_each, general, "%.15g");
