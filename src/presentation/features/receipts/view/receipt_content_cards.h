#pragma once

#include "core/config/eta_environment.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_content.h"
#include "presentation/app/container/container.h"
#include "presentation/features/receipts/receipt_qr.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class Router;
class SectionCard;

// A QR code drawn in black on a white square with 8 px of white around it.
class QrImage final : public QWidget
{
    Q_OBJECT
public:
    QrImage(const QString &text, int side, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QrMatrix m_matrix;
    int m_side;
};

// A fact a caller adds to the header card.
struct ReceiptFact
{
    QString label;
    std::optional<QString> value;
    bool copy = false;
};

// A related receipt the caller names under the UUID row.
struct ReceiptReference
{
    QString label;
    QString uuid;
};

// A related receipt by UUID: its number and a way to its details when this device stores it,
// else the UUID with a copy button.
class ReferenceLink final : public ThemedWidget
{
    Q_OBJECT
public:
    ReferenceLink(AppServices &services, QString label, QString uuid, QWidget *parent = nullptr);
    bool stored() const { return m_stored; }
    QString subtitle() const;
    QString uuid() const { return m_uuid; }
    // The tap: to the stored receipt's details; nothing when it is not stored here.
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void refreshTheme() override;

private:
    void follow(const std::optional<LocalReceipt> &receipt);

    std::shared_ptr<Router> m_router;
    QString m_label, m_uuid;
    bool m_stored = false;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_end;
    std::optional<Subscription> m_subscription;
};

// What a receipt's JSON says, as four cards: the header facts with the QR code of the
// verification link, the items, the totals and the JSON itself (collapsed).
class ReceiptContentCards final : public ThemedWidget
{
    Q_OBJECT
public:
    // The caller's facts and references are asked for at every build, in the language of then.
    using Facts = std::function<QList<ReceiptFact>()>;
    using References = std::function<QList<ReceiptReference>()>;
    ReceiptContentCards(AppServices &services, ReceiptContent content, QString json, Facts extraFacts = {},
                        References references = {}, QWidget *parent = nullptr);

    // For the tests.
    QrImage *qr() const { return m_qr; }
    bool qrBeside() const { return m_beside; }
    QWidget *factsColumn() const { return m_facts; }
    QToolButton *jsonToggle() const { return m_jsonToggle; }
    QLabel *jsonText() const { return m_jsonText; }
    QList<ReferenceLink *> referenceLinks() const;
    QWidget *itemsCard() const { return m_items; }
    QWidget *totalsCard() const { return m_totals; }
    QWidget *headerCard() const { return m_header; }
    static constexpr int qrBesideFrom = 520;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void build();
    void place();

    AppServices &m_services;
    ReceiptContent m_content;
    QString m_json;
    Facts m_extra;
    References m_references;
    std::optional<EtaEnvironment> m_environment;
    std::optional<Subscription> m_environmentWatch;
    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    QWidget *m_headerInner = nullptr;
    QWidget *m_facts = nullptr;
    QrImage *m_qr = nullptr;
    QWidget *m_items = nullptr;
    QWidget *m_totals = nullptr;
    QWidget *m_jsonCard = nullptr;
    QToolButton *m_jsonToggle = nullptr;
    QLabel *m_jsonText = nullptr;
    QWidget *m_headerBox = nullptr;
    bool m_beside = true;
    bool m_jsonOpen = false;
    std::optional<bool> m_builtDark;
};

} // namespace ravlo
