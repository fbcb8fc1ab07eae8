// Runs a product beside its comparisons in one benchmark loop: each step of each is timed on
// its own, alternately, so that all meet the same load on the machine. The row's time is the
// product's (register the benchmark with UseManualTime); the seconds of every run come back
// for the counters.
#ifndef ORVEX_BENCH_PAIREDRUN_H
#define ORVEX_BENCH_PAIREDRUN_H

#include <stddef.h>

#include <array>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

// The steady clock, not the thread's CPU clock: reading that one is a system call, which
// costs more than a short step.
template <class Step>
double TimedSeconds(Step &step)
{
	std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
	step();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// [0] the product, [1 + i] comparison i.
template <class Product, class... Comparisons>
std::array<double, 1 + sizeof...(Comparisons)> RunPaired(benchmark::State &state, Product product,
                                                         Comparisons... comparisons)
{
	std::array<double, 1 + sizeof...(Comparisons)> seconds{};
	for (auto _ : state) {
		double productSeconds = TimedSeconds(product);
		state.SetIterationTime(productSeconds);
		seconds[0] += productSeconds;
		size_t i = 1;
		((seconds[i++] += TimedSeconds(comparisons)), ...);
	}
	return seconds;
}

// The product's nanoseconds per item as "ns", the comparison's as "<name>_ns" and the
// product over the comparison as "vs_<name>".
inline void ReportNs(benchmark::State &state, double productNs)
{
	state.counters["ns"] = productNs;
}

inline void ReportRatio(benchmark::State &state, const std::string &name, double productNs,
                        double comparisonNs)
{
	state.counters[name + "_ns"] = comparisonNs;
	state.counters["vs_" + name] = productNs / comparisonNs;
}

#endif
