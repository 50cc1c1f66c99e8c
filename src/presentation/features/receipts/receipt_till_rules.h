#pragma once

#include "domain/receipts/catalog.h"
#include "domain/receipts/receipt_draft.h"
#include "l10n/app_localizations.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the till derives from the catalogue, the recent sales and the draft, apart from the widgets.

namespace ravlo::till {

inline const QString allChip = QStringLiteral("all");
inline const QString recentChip = QStringLiteral("recent");
inline const QString noneChip = QStringLiteral("none");
inline constexpr quint32 accentArgb = 0xFF2BD4A4;
inline constexpr quint32 onAccentArgb = 0xFF0B1330;
inline constexpr quint32 uncategorizedArgb = 0xFF94A3B8;

enum class ChipIcon { none, grid, clock };

struct Chip
{
    std::optional<QColor> color;
    int count = 0;
    ChipIcon icon = ChipIcon::none;
    QString id;
    QString label;

    friend bool operator==(const Chip &, const Chip &) = default;
};

// Products whose item or internal code equals the trimmed query first, then the others that
// match it; each group in catalogue order.
QList<Product> found(const QList<Product> &products, const QString &query);

// The till products recently sold, in the order of their first recent line, each once.
QList<Product> soldRecently(const QList<Product> &tillProducts, const QList<ReceiptLineDraft> &recentLines);

// Product id to the summed quantity of its lines (variants add up; no quantity counts 0).
QHash<QString, Decimal> quantitiesInSale(const QList<ReceiptLineDraft> &lines);

// Everything the till shows for one state of the catalogue and the search.
struct Catalogue
{
    QList<Product> tillProducts;
    QList<Product> recent;
    QHash<QString, int> counts; // by known category id; "" for products without a known category
    QString validChip;
    bool searching = false;
    QList<Product> shown;
    QList<Chip> mainRow;
    std::optional<QString> mainSelected;
    QList<Chip> subRow; // empty when the second row is hidden
    std::optional<QString> subSelected;

    int uncategorized() const { return counts.value(QString()); }
    int familyCount(const CategoryTree &tree, const QString &id) const;
};

Catalogue derive(const QList<Product> &products, const CategoryTree &tree, const QList<ReceiptLineDraft> &recentLines,
                 const QString &chosenChip, const QString &query, const AppLocalizations &l10n);

// The category the tile shows: none without a category or for an unknown one.
std::optional<ProductCategory> categoryOf(const CategoryTree &tree, const Product &product);

// Grid geometry by the grid's own width.
int gridColumns(int width, bool compact);
int gridGap(bool compact);
int gridRowHeight(bool compact);
// Variant picker geometry by the body's width: columns and the tile width.
int pickerColumns(int width);
int pickerTileWidth(int width);

// The effective price of a choice: the variant's, else the product's.
std::optional<Decimal> priceOf(const Product &product, const std::optional<ProductVariant> &variant);
// The sorted prices of the choices that have one.
QList<Decimal> choicePrices(const Product &product);
// "10.00", "10.00 – 12.00" or "Price at the till".
QString priceText(const Product &product, const AppLocalizations &l10n);
bool hasPrice(const Product &product);
bool pricesDiffer(const Product &product);
// "Add " + name + ", " + price text, for assistive technology.
QString tileLabel(const Product &product, const AppLocalizations &l10n);
QString priceAtTill(const AppLocalizations &l10n);
// The product itself, or its default variant, as chosen by Enter in the picker.
std::optional<ProductVariant> defaultChoice(const Product &product);
// A plain decimal: 3, 1.5.
QString quantityText(const Decimal &quantity);

// "Empty", or the count of lines and units of the draft.
QString saleCount(const AppLocalizations &l10n, const ReceiptDraft &draft);
// The summed quantity of the draft's lines.
Decimal totalQuantity(const ReceiptDraft &draft);

// A one-off line for the text: its code when the text has a code's shape, else its description.
ReceiptLineDraft oneOffLine(const QString &text, ReceiptLineDraft blank);

// "−10%" or "−5.00"; none without a discount worth showing.
std::optional<QString> discountBadge(const ReceiptLineDraft &line);

} // namespace ravlo::till
