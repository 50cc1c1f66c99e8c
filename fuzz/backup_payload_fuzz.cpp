// Feeds arbitrary bytes to the reader of a decrypted backup payload (gunzip, manifest length,
// manifest JSON, database): it either gives contents or throws BackupFailure damaged. Half of the
// inputs are gzipped first, so that the manifest reader sees more than broken gzip streams.
#include "core/errors/failure.h"
#include "data/backup/backup_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        bytes = gzipCompress(bytes);
    try {
        const BackupContents contents = BackupFile::readPayload(bytes);
        // What was read must survive writing and reading again.
        const BackupManifest again = BackupManifest::fromJson(contents.manifest.toJson());
        if (!(again == contents.manifest))
            std::abort();
    } catch (const BackupFailure &failure) {
        if (failure.problem() != BackupProblem::damaged)
            std::abort();
    }
    return 0;
}
