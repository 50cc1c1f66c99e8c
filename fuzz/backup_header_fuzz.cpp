// Feeds arbitrary bytes to the backup header reader: it either gives a header within the accepted
// bounds or throws BackupFailure, and never reads past the bytes it was given.
#include "core/errors/failure.h"
#include "data/backup/backup_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)BackupFile::hasSignature(bytes);
    try {
        const BackupHeader header = BackupFile::header(bytes);
        if (header.nonce.size() != 12 || header.kdf.salt.size() < 8 || header.kdf.memory > BackupFile::maxMemory
            || header.kdf.memory * header.kdf.iterations > BackupFile::maxMemoryTimesIterations)
            std::abort();
    } catch (const BackupFailure &) {
    }
    return 0;
}
