// Decimal against scaled 64-bit integers (128-bit products) on invoice-like amounts: quantities and
// prices with 5 decimals and up to 18 significant digits, rates with up to 2 decimals. Each Decimal
// benchmark has a baseline twin; the run ends with the ratio of their times and the heap
// allocations per operation of the Decimal side.
#include "core/utils/decimal.h"
#include "core/utils/decimal_eta.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

using ravlo::Decimal;

// --- heap accounting: operator new and GMP's allocator -------------------------------------------

namespace {
// One counter for both sources of heap use: operator new and GMP's allocator add to it, and the
// frees leave it alone. Benchmarks read it before and after their loop and report the difference.
// It is a plain integer without synchronisation, so the count relies on one thread allocating at a
// time.
std::size_t g_allocations = 0;

void *countedGmpAlloc(std::size_t n)
{
    ++g_allocations;
    return std::malloc(n);
}
void *countedGmpRealloc(void *p, std::size_t, std::size_t n)
{
    // A realloc counts as one allocation even when the block grows in place.
    ++g_allocations;
    return std::realloc(p, n);
}
void countedGmpFree(void *p, std::size_t)
{
    std::free(p);
}
} // namespace

// Replaces the global operator new for the whole program, so allocations by the standard library
// and the benchmark library are counted too. Memory comes from malloc, which is why both operator
// delete forms below must release it with free.
void *operator new(std::size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which would be mistaken for exhaustion and throw; asking for one
    // byte avoids that.
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// __extension__ keeps GCC and Clang from warning about the non-standard type in pedantic builds.
__extension__ typedef __int128 Int128;

constexpr std::size_t kLines = 4096;

// Parallel arrays: index i is the same invoice line in every vector, once as a scaled integer and
// once as a Decimal, so both twins of a benchmark work on equal values.
struct Data
{
    std::vector<std::int64_t> quantity; // scale 5
    std::vector<std::int64_t> price;    // scale 5
    std::vector<std::int64_t> rate;     // scale 2
    std::vector<Int128> product;        // scale 10
    std::vector<Decimal> dQuantity;
    std::vector<Decimal> dPrice;
    std::vector<Decimal> dRate;
    std::vector<Decimal> dProduct;
};

// An unscaled value with 1 to `maxDigits` significant digits, the count drawn uniformly.
std::int64_t randomAmount(std::mt19937_64 &rng, int maxDigits)
{
    const int digits = std::uniform_int_distribution<int>(1, maxDigits)(rng);
    // low becomes the smallest number with the drawn digit count and high the largest: 3 digits
    // give 100 to 999. One digit gives 1 to 9, so zero is never drawn. maxDigits must stay within
    // 1 to 18, because at 19 low * 10 would overflow 64 bits.
    std::int64_t low = 1;
    for (int i = 1; i < digits; ++i)
        low *= 10;
    const std::int64_t high = low * 10 - 1;
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

const Data &data()
{
    // Built once, on the first call, and shared by all benchmarks.
    static const Data d = [] {
        Data r;
        // The fixed seed gives every run of the same build the same amounts, so timings can be
        // compared.
        std::mt19937_64 rng(20240131);
        const std::int64_t rates[] = {1400, 500, 1000, 50, 1450, 0, 2250};
        for (std::size_t i = 0; i < kLines; ++i) {
            // Seven is also the number of rates, so the negative quantities at i % 7 == 3 always
            // meet the rate 50, which is 0.50 at scale 2.
            const std::int64_t q = randomAmount(rng, 18) * (i % 7 == 3 ? -1 : 1); // some returns
            const std::int64_t p = randomAmount(rng, 18);
            const std::int64_t t = rates[i % std::size(rates)];
            r.quantity.push_back(q);
            r.price.push_back(p);
            r.rate.push_back(t);
            // The cast comes before the multiplication: two 18-digit factors reach almost 10^36,
            // far beyond 64 bits but within 128.
            r.product.push_back(static_cast<Int128>(q) * p);
            r.dQuantity.push_back(Decimal::fromUnscaled(q, 5));
            r.dPrice.push_back(Decimal::fromUnscaled(p, 5));
            r.dRate.push_back(Decimal::fromUnscaled(t, 2));
            r.dProduct.push_back(r.dQuantity.back() * r.dPrice.back());
        }
        std::size_t wide = 0;
        // A product that changes when narrowed to 64 bits does not fit there, so this counts the
        // lines that need the wide type.
        for (const Int128 v : r.product)
            wide += static_cast<std::int64_t>(v) != v;
        std::cout << "products beyond 64 bits: " << wide << " of " << kLines << "\n";
        return r;
    }();
    return d;
}

// Half away from zero, to 5 of 10 decimals.
Int128 round5Scaled(Int128 v)
{
    // Division truncates toward zero, so half the divisor is added to the magnitude first: 250000
    // gives 300000 / 100000 = 3. Negative values are negated before and after, so -250000 gives
    // -3; without that branch it would give -2.
    constexpr Int128 kDiv = 100000;
    return v < 0 ? -((-v + kDiv / 2) / kDiv) : (v + kDiv / 2) / kDiv;
}

void reportHeap(benchmark::State &state, std::size_t before)
{
    state.counters["heap/op"] = benchmark::Counter(static_cast<double>(g_allocations - before),
                                                   benchmark::Counter::kAvgIterations);
}

void setItems(benchmark::State &state)
{
    // One iteration is a pass over all kLines lines, so the item rate counts single operations.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
}

// --- add ------------------------------------------------------------------------------------------

void BM_Add_Decimal(benchmark::State &state)
{
    const Data &d = data();
    // Read after data(), so that building the inputs can never count as heap use of the operation.
    const std::size_t heap = g_allocations;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            Decimal r = d.dQuantity[i] + d.dPrice[i];
            benchmark::DoNotOptimize(r);
        }
    }
    reportHeap(state, heap);
    setItems(state);
}
BENCHMARK(BM_Add_Decimal);

void BM_Add_Scaled(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            // Both operands have scale 5 and at most 18 digits, so the sum needs no rescaling and
            // stays below 2 × 10^18, within 64 bits.
            std::int64_t r = d.quantity[i] + d.price[i];
            benchmark::DoNotOptimize(r);
        }
    }
    setItems(state);
}
BENCHMARK(BM_Add_Scaled);

// --- multiply -------------------------------------------------------------------------------------

void BM_Multiply_Decimal(benchmark::State &state)
{
    const Data &d = data();
    const std::size_t heap = g_allocations;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            Decimal r = d.dQuantity[i] * d.dPrice[i];
            benchmark::DoNotOptimize(r);
        }
    }
    reportHeap(state, heap);
    setItems(state);
}
BENCHMARK(BM_Multiply_Decimal);

void BM_Multiply_Scaled(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            Int128 r = static_cast<Int128>(d.quantity[i]) * d.price[i];
            benchmark::DoNotOptimize(r);
        }
    }
    setItems(state);
}
BENCHMARK(BM_Multiply_Scaled);

// --- round5 ---------------------------------------------------------------------------------------

void BM_Round5_Decimal(benchmark::State &state)
{
    const Data &d = data();
    const std::size_t heap = g_allocations;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            // The product was computed in data(), so only the rounding is timed.
            Decimal r = ravlo::round5(d.dProduct[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    reportHeap(state, heap);
    setItems(state);
}
BENCHMARK(BM_Round5_Decimal);

void BM_Round5_Scaled(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            Int128 r = round5Scaled(d.product[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    setItems(state);
}
BENCHMARK(BM_Round5_Scaled);

// --- percent --------------------------------------------------------------------------------------

void BM_Percent_Decimal(benchmark::State &state)
{
    const Data &d = data();
    const std::size_t heap = g_allocations;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            Decimal r = ravlo::percent(d.dQuantity[i], d.dRate[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    reportHeap(state, heap);
    setItems(state);
}
BENCHMARK(BM_Percent_Decimal);

// Needs no division: 100.00000 is 10000000 and 14.00 is 1400, and their product 14000000000 read
// at scale 9 is 14.
void BM_Percent_Scaled(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kLines; ++i) {
            // amount (5) × rate (2) is the exact percentage at scale 9.
            Int128 r = static_cast<Int128>(d.quantity[i]) * d.rate[i];
            benchmark::DoNotOptimize(r);
        }
    }
    setItems(state);
}
BENCHMARK(BM_Percent_Scaled);

// --- one invoice line: total = round5(q × p), tax = round5(total × rate%), running sums -----------

void BM_Line_Decimal(benchmark::State &state)
{
    const Data &d = data();
    const std::size_t heap = g_allocations;
    for (auto _ : state) {
        // The sums start afresh in each iteration, so every pass does the same work.
        Decimal net;
        Decimal tax;
        for (std::size_t i = 0; i < kLines; ++i) {
            const Decimal total = ravlo::round5(d.dQuantity[i] * d.dPrice[i]);
            // The tax is taken from the rounded total, not the raw product; the scaled twin must
            // keep the same order to compute the same amounts.
            tax += ravlo::round5(ravlo::percent(total, d.dRate[i]));
            net += total;
        }
        benchmark::DoNotOptimize(net);
        benchmark::DoNotOptimize(tax);
    }
    reportHeap(state, heap);
    setItems(state);
}
BENCHMARK(BM_Line_Decimal);

void BM_Line_Scaled(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        Int128 net = 0;
        Int128 tax = 0;
        for (std::size_t i = 0; i < kLines; ++i) {
            const Int128 total = round5Scaled(static_cast<Int128>(d.quantity[i]) * d.price[i]); // scale 5
            const Int128 exact = total * d.rate[i]; // scale 7, then ÷ 100 → scale 9
            constexpr Int128 kDiv = 10000;          // 9 → 5 decimals
            // Same half-away-from-zero rounding as round5Scaled, with a divisor of 10^4: a total
            // of 10.00000 at 14.00 gives 1400000000, then 140000, which is 1.40000 at scale 5.
            tax += exact < 0 ? -((-exact + kDiv / 2) / kDiv) : (exact + kDiv / 2) / kDiv;
            net += total;
        }
        benchmark::DoNotOptimize(net);
        benchmark::DoNotOptimize(tax);
    }
    setItems(state);
}
BENCHMARK(BM_Line_Scaled);

} // namespace

int main(int argc, char **argv)
{
    // Must run before GMP allocates anything, or a block from its default allocator could reach
    // the counted realloc or free.
    mp_set_memory_functions(countedGmpAlloc, countedGmpRealloc, countedGmpFree);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the inputs now, so that the first benchmark does not pay for it and the line it
    // prints comes before the results.
    data();
    // The first two strings are the endings of the benchmark names above; a new pair should share
    // its stem and keep these endings.
    RatioReporter reporter("Decimal", "Scaled", "Decimal time / scaled-integer time (goal: at most 10)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
