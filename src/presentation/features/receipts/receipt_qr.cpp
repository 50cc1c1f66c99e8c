#include "presentation/features/receipts/receipt_qr.h"

#include "domain/receipts/receipt_document_builder.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace ravlo {

std::optional<QString> receiptQrFor(const EtaEnvironment &environment, const ReceiptContent &content)
{
    if (!content.dateTimeIssued || content.uuid.isEmpty())
        return std::nullopt;
    return receiptQrContent(*content.dateTimeIssued, content.seller.rin, environment.portalBaseUrl(),
                            content.totalAmountText, content.uuid);
}

QrMatrix QrMatrix::encode(const QString &text)
{
    QrMatrix matrix;
    const QByteArray bytes = text.toUtf8();
    // The empty text has a code of its own (no data segment), which the data call refuses.
    std::unique_ptr<QRinput, void (*)(QRinput *)> input(QRinput_new2(0, QR_ECLEVEL_Q), QRinput_free);
    if (!input || (!bytes.isEmpty() && QRinput_append(input.get(), QR_MODE_8, int(bytes.size()),
                                                      reinterpret_cast<const unsigned char *>(bytes.constData())) != 0))
        return matrix;
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeInput(input.get()), QRcode_free);
    if (!code)
        return matrix;
    matrix.size = code->width;
    matrix.dark.resize(qsizetype(code->width) * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix)
{
    if (matrix.size == 0)
        return;
    const qreal module = square.width() / matrix.size;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < matrix.size; ++y) {
        int x = 0;
        while (x < matrix.size) {
            if (!matrix.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < matrix.size && matrix.at(end, y))
                ++end;
            painter.drawRect(QRectF(square.left() + x * module, square.top() + y * module, (end - x) * module, module));
            x = end;
        }
    }
    painter.restore();
}

} // namespace ravlo
