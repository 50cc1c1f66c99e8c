/*
 * Two widgets for editing a product's variants: a card that shows one variant and announces edits
 * through signals, and an editor that keeps such cards by variant id. Data comes in through
 * setProduct and setVariant. ProductEdit takes a function from product to product instead of a
 * finished product, so a change can be stated without holding the product it will be applied to. A
 * card gets its id in the constructor and offers no way to change it.
 */
#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class DecimalField;
class SelectField;
class SyncedTextField;

using ProductEdit = std::function<void(std::function<Product(Product)>)>;

// One variant's card: its names and price side by side from 520 px of its own width, on two rows
// below.
class VariantCard final : public ThemedWidget
{
    Q_OBJECT
public:
    VariantCard(QString id, QWidget *parent = nullptr);
    void setVariant(const ProductVariant &variant, const std::optional<Decimal> &productPrice,
                    const std::optional<QString> &nameProblem);
    const QString &id() const { return m_id; }
    bool wide() const { return m_wide; }

    SyncedTextField *nameField() const { return m_name; }
    SyncedTextField *arabicField() const { return m_arabic; }
    DecimalField *priceField() const { return m_price; }
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void nameChanged(const QString &text);
    void arabicChanged(const QString &text);
    // The price is optional, so a receiver has to handle a card that reports no price.
    void priceChanged(const std::optional<Decimal> &price);
    void removeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void arrange(bool wide);

    QString m_id;
    std::optional<Decimal> m_productPrice;
    bool m_hasPrice = false;
    bool m_wide = false;
    // Kept apart from m_wide, whose initial false reads the same as a narrow card.
    bool m_arranged = false;
    QGridLayout *m_grid;
    SyncedTextField *m_name;
    SyncedTextField *m_arabic;
    DecimalField *m_price;
    QToolButton *m_remove;
};

// The sizes and kinds a product is sold in, and the one the till preselects. Every change goes
// through the product editor's edit.
class VariantsEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    using ProblemFor = std::function<std::optional<QString>(int index)>;

    VariantsEditor(ProductEdit edit, QWidget *parent = nullptr);
    // The problem lookup takes an index, whereas cards are found by variant id.
    void setProduct(const Product &product, ProblemFor problemFor);

    QPushButton *addButton() const { return m_add; }
    QLabel *explanation() const { return m_line; }
    SelectField *defaultField() const { return m_default; }
    // Null for an id without a card, and also once the card has been destroyed, because the hash
    // holds QPointers.
    VariantCard *card(const QString &variantId) const { return m_cards.value(variantId); }
    QList<VariantCard *> cards() const;

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();

    ProductEdit m_edit;
    Product m_product;
    ProblemFor m_problemFor;
    QLabel *m_heading;
    QPushButton *m_add;
    QLabel *m_line;
    QVBoxLayout *m_cardsLayout;
    SelectField *m_default;
    QHash<QString, QPointer<VariantCard>> m_cards;
};

} // namespace ravlo
