#include "core/utils/secret_text.h"

namespace ravlo {

namespace {

// The compiler may not drop these stores: the buffer is about to be released.
void zero(void *data, qsizetype size)
{
    volatile char *p = static_cast<char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace

void wipeSecret(QString &text)
{
    // data() would copy a shared buffer first: overwrite only one that is this copy's alone.
    if (text.isDetached() && !text.isEmpty())
        zero(text.data(), text.size() * qsizetype(sizeof(QChar)));
    text = QString();
}

void wipeSecret(QByteArray &bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty())
        zero(bytes.data(), bytes.size());
    bytes = QByteArray();
}

void wipeSecret(std::optional<QString> &text)
{
    if (text)
        wipeSecret(*text);
    text.reset();
}

} // namespace ravlo
