/*
 * Compresses and expands gzip data held wholly in memory, using zlib's streaming calls. Input is
 * offered to zlib in steps of at most maxStep, and output goes straight into one QByteArray, which
 * growOutput enlarges when zlib has filled it. Both directions end by cutting the array to the
 * bytes really written, and release the zlib stream on success and on error alike. Errors reported
 * by zlib leave as std::runtime_error.
 */
#include "data/backup/backup_file.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace ravlo {

namespace {

// zlib counts in 32 bits; larger inputs go in pieces of this size.
constexpr qsizetype maxStep = qsizetype(1) << 30;

[[noreturn]] void zlibError(const char *what, int code, const z_stream &stream)
{
    // The message is copied into the exception's own text before the callers' catch blocks end the
    // stream.
    std::string text = what;
    text += stream.msg ? std::string(": ") + stream.msg : ": zlib error " + std::to_string(code);
    throw std::runtime_error(text);
}

// Makes room for more output when the buffer given to zlib is full.
void growOutput(QByteArray &out, z_stream &stream)
{
    if (stream.avail_out != 0)
        return;
    const qsizetype used = reinterpret_cast<char *>(stream.next_out) - out.data();
    // A full window need not mean a full array: past 1 GiB, zlib has seen only part of it, and the
    // next part is handed over without growing. A full array doubles, by at least 64 KiB and at
    // most 1 GiB: 10,000 bytes become 75,536.
    if (used == out.size()) {
        const qsizetype grown = used + std::min<qsizetype>(std::max<qsizetype>(used, 1 << 16), maxStep);
        if (grown > std::numeric_limits<qsizetype>::max() / 2)
            throw std::runtime_error("the data does not fit in memory");
        out.resize(grown);
    }
    // resize may have moved the data, so the pointer is rebuilt from the offset.
    stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
    stream.avail_out = uInt(std::min(out.size() - used, maxStep));
}

// The bytes zlib has written into the buffer.
qsizetype outputSize(const QByteArray &out, const z_stream &stream)
{
    return reinterpret_cast<const char *>(stream.next_out) - out.constData();
}

} // namespace

QByteArray gzipCompressPieces(std::initializer_list<QByteArrayView> pieces)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (const int rc = deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); rc != Z_OK)
        zlibError("gzip could not start", rc, stream);
    qsizetype total = 0;
    for (QByteArrayView piece : pieces)
        total += piece.size();
    // Only a first estimate, since the bound covers at most 1 GiB of input; growOutput makes up
    // any shortfall.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(std::min<qsizetype>(total, maxStep)))) + total / 1000 + 64,
                   Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(std::min<qsizetype>(out.size(), maxStep));
    try {
        const qsizetype count = qsizetype(pieces.size());
        qsizetype index = 0;
        for (QByteArrayView piece : pieces) {
            ++index;
            qsizetype offset = 0;
            // An empty last piece still passes once, to finish the stream.
            do {
                const qsizetype step = std::min(piece.size() - offset, maxStep);
                stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data() + offset));
                stream.avail_in = uInt(step);
                offset += step;
                // Z_FINISH goes only with the last step of the last piece; sooner, it would end
                // the stream before the remaining input.
                const int flush = index == count && offset == piece.size() ? Z_FINISH : Z_NO_FLUSH;
                for (;;) {
                    growOutput(out, stream);
                    const int rc = deflate(&stream, flush);
                    if (rc == Z_STREAM_END)
                        break;
                    if (rc != Z_OK && rc != Z_BUF_ERROR)
                        zlibError("gzip failed", rc, stream);
                    // With the output full, zlib may still hold finished bytes, so the loop goes
                    // round again even when the input is used up. When finishing, only
                    // Z_STREAM_END leaves it.
                    if (stream.avail_in == 0 && stream.avail_out != 0 && flush == Z_NO_FLUSH)
                        break;
                }
            } while (offset < piece.size());
        }
    } catch (...) {
        deflateEnd(&stream);
        throw;
    }
    out.truncate(outputSize(out, stream));
    deflateEnd(&stream);
    return out;
}

QByteArray gzipCompress(const QByteArray &data)
{
    return gzipCompressPieces({QByteArrayView(data)});
}

QByteArray gzipDecompress(const QByteArray &data)
{
    z_stream stream{};
    if (const int rc = inflateInit2(&stream, 15 + 16); rc != Z_OK)
        zlibError("gunzip could not start", rc, stream);
    // The gzip trailer gives the size modulo 2^32: a good first guess, trusted only as far as
    // deflate's best ratio allows, so that a crafted trailer cannot make a huge allocation.
    qsizetype expected = data.size() * 4;
    if (data.size() >= 18) {
        const auto trailerSize = qsizetype(quint32(quint8(data[data.size() - 4])) | quint32(quint8(data[data.size() - 3])) << 8
                                           | quint32(quint8(data[data.size() - 2])) << 16
                                           | quint32(quint8(data[data.size() - 1])) << 24);
        // For 1,000 bytes of input, a trailer of up to 1,032,000 is accepted; above that the guess
        // stays at 4,000. The extra byte keeps an exactly filled buffer from being grown just to
        // read the end of the stream.
        if (trailerSize <= data.size() * 1032)
            expected = trailerSize + 1;
    }
    QByteArray out(std::clamp<qsizetype>(expected, 1 << 16, maxStep), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    qsizetype offset = 0;
    try {
        for (;;) {
            if (stream.avail_in == 0 && offset < data.size()) {
                const qsizetype step = std::min(data.size() - offset, maxStep);
                stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + offset));
                stream.avail_in = uInt(step);
                offset += step;
            }
            growOutput(out, stream);
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                break;
            // growOutput has just ensured room, so a lack of progress here means a lack of input.
            // Empty data ends up here too.
            if (rc == Z_BUF_ERROR && stream.avail_in == 0 && offset == data.size())
                throw std::runtime_error("the gzip data ends early");
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                zlibError("the gzip data is damaged", rc, stream);
        }
        // Exactly one gzip member is accepted; a second one appended to it is refused. The offset
        // test catches input not yet offered to zlib.
        if (stream.avail_in != 0 || offset != data.size())
            throw std::runtime_error("data follows the gzip stream");
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    out.truncate(outputSize(out, stream));
    inflateEnd(&stream);
    return out;
}

} // namespace ravlo
