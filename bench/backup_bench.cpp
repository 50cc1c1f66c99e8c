// Sealing and opening a 100 MB database against its parts measured alone in the same run: gzip
// compression and decompression through zlib and libsodium's AEAD over the same bytes. The goal is
// seal and open within 1.2 times the sum of their parts plus the key derivation, which is measured
// apart at the written parameters.
#include "data/backup/backup_file.h"

#include "smoke_scale.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

const qsizetype databaseSize = bench::smokeSize(100 * 1024 * 1024, 1024 * 1024);

// Rows of receipt-like text with varying numbers: about as compressible as a real database.
const QByteArray &database()
{
    static const QByteArray bytes = [] {
        QByteArray out("SQLite format 3\0", 16);
        out.reserve(databaseSize);
        std::mt19937 random(42);
        while (out.size() < databaseSize) {
            out += "{\"uuid\":\"" + QByteArray::number(quint64(random()) * random(), 16) + "\",\"total\":"
                + QByteArray::number(random() % 100000) + "." + QByteArray::number(random() % 100)
                + ",\"status\":\"valid\",\"seller\":\"100200300\"}";
        }
        out.truncate(databaseSize);
        return out;
    }();
    return bytes;
}

BackupContents contents()
{
    BackupContents c;
    c.manifest.createdAt = DateTime::utc(2025, 3, 1);
    c.manifest.appVersion = u"1.0.0+1"_s;
    c.manifest.schemaVersion = 10;
    c.database = database();
    return c;
}

void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(state.iterations() * databaseSize);
}

void BM_Seal(benchmark::State &state)
{
    const BackupContents c = contents();
    for (auto _ : state)
        benchmark::DoNotOptimize(BackupFile::seal(c, u"password"_s));
    setBytes(state);
}

void BM_Open(benchmark::State &state)
{
    const QByteArray file = BackupFile::seal(contents(), u"password"_s);
    for (auto _ : state)
        benchmark::DoNotOptimize(BackupFile::open(file, u"password"_s));
    setBytes(state);
}

void BM_GzipCompress(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gzipCompress(database()));
    setBytes(state);
}

void BM_GzipDecompress(benchmark::State &state)
{
    const QByteArray compressed = gzipCompress(database());
    state.counters["ratio"] = double(database().size()) / double(compressed.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(gzipDecompress(compressed));
    setBytes(state);
}

// The AEAD over the compressed bytes, as seal and open run it.
void BM_Aead(benchmark::State &state)
{
    if (sodium_init() < 0)
        state.SkipWithError("libsodium could not start");
    const QByteArray compressed = gzipCompress(database());
    const QByteArray key(32, 'k'), nonce(12, 'n');
    QByteArray out(compressed.size() + 16, Qt::Uninitialized);
    for (auto _ : state) {
        crypto_aead_chacha20poly1305_ietf_encrypt_detached(
            reinterpret_cast<unsigned char *>(out.data()), reinterpret_cast<unsigned char *>(out.data()) + compressed.size(),
            nullptr, reinterpret_cast<const unsigned char *>(compressed.constData()), compressed.size(), nullptr, 0,
            nullptr, reinterpret_cast<const unsigned char *>(nonce.constData()),
            reinterpret_cast<const unsigned char *>(key.constData()));
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_KeyDerivation(benchmark::State &state)
{
    BackupKdf kdf;
    kdf.salt = QByteArray(16, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(kdf.derive(u"password"_s));
}

} // namespace

BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3));
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3));
BENCHMARK(BM_GzipCompress)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3));
BENCHMARK(BM_GzipDecompress)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3));
BENCHMARK(BM_Aead)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3));
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(5));
BENCHMARK_MAIN();
