#pragma once

#include "core/config/eta_environment.h"
#include "domain/receipts/receipt_content.h"

#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>

class QPainter;

namespace ravlo {

// The verification link of a receipt, or none when it has no issue time or no UUID: the
// authority's portal (the API address of testing and custom environments), the UUID, the UTC
// issue time, the total exactly as written and the seller's RIN.
std::optional<QString> receiptQrFor(const EtaEnvironment &environment, const ReceiptContent &content);

// The modules of a QR code at error-correction level Q; the empty text has one too.
struct QrMatrix
{
    int size = 0;
    QVector<bool> dark; // row by row

    bool at(int x, int y) const { return dark[y * size + x]; }
    static QrMatrix encode(const QString &text);
};

// Draws the modules as filled black rectangles (a row's neighbouring modules as one) in the
// square, on whatever is below; the caller paints any quiet zone.
void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix);

} // namespace ravlo
