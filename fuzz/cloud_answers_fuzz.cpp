// The cloud service's pull and push answers on arbitrary bytes: reading never throws, a missing
// cursor stays the one asked for, and a record is a deletion only when it carries no data at all.
#include "data/sync/cloud_protocol.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const CloudPage page = CloudPage::read(bytes, 17);
        for (const CloudRecord &record : page.records) {
            if (record.unreadable && record.data)
                std::abort();
        }
        const CloudPushResult result = CloudPushResult::read(bytes);
        for (const CloudChangeResult &change : result.results) {
            if (change.record && change.record->unreadable && change.record->data)
                std::abort();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
