// Building the code tables runs at every start-up, before the window shows: the goal is well under
// 20 ms for the shipped files. Reading and decoding the same files alone is measured beside it, so
// the cost of building the tables themselves shows as the difference.
#include "shipped_code_tables.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace ravlo;

namespace {

void BM_ReadAndParseCodeTableFiles(benchmark::State &state)
{
    const QString dir = bench::shippedCodeTablesDir();
    for (auto _ : state) {
        CodeTableFiles files = AssetCodeTableRepository::readFiles(dir);
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_ReadAndParseCodeTableFiles)->Unit(benchmark::kMillisecond);

void BM_LoadCodeTables(benchmark::State &state)
{
    const QString dir = bench::shippedCodeTablesDir();
    for (auto _ : state) {
        const CodeTableFiles files = AssetCodeTableRepository::readFiles(dir);
        auto tables = CodeTables::fromJson(files.taxTypes, files.unitTypes, files.activityCodes, files.countryCodes,
                                           files.currencyCodes, files.weightUnitTypes, files.arabicNames);
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_LoadCodeTables)->Unit(benchmark::kMillisecond);

void BM_BuildCodeTablesFromDecodedJson(benchmark::State &state)
{
    const CodeTableFiles files = AssetCodeTableRepository::readFiles(bench::shippedCodeTablesDir());
    for (auto _ : state) {
        auto tables = CodeTables::fromJson(files.taxTypes, files.unitTypes, files.activityCodes, files.countryCodes,
                                           files.currencyCodes, files.weightUnitTypes, files.arabicNames);
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_BuildCodeTablesFromDecodedJson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
