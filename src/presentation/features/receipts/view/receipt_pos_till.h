#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/app/container/container.h"
#include "presentation/features/receipts/receipt_editor_controller.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_till_sale.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace ravlo {

class CartBar;
class CartSheet;
class EmptyView;
class KeyHint;
class LoadingView;
class ProductGrid;
class SalePanel;
class TillKeys;

// The till's search box: a search icon, the input, and the clear button or the F2 cap.
class TillSearch final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TillSearch(QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    bool keyCapShown() const;
    void setCompactWindow(bool compact);
    // How far the box has gone from its plain look (0) to its focused look (1).
    qreal focusAmount() const { return m_focusAmount; }

Q_SIGNALS:
    void queryChanged(const QString &text);
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void updateEnd();

    bool m_compact = false;
    bool m_shownOnce = false;
    qreal m_focusAmount = 0;
    QVariantAnimation *m_focusAnimation;
    QLabel *m_icon;
    QLineEdit *m_edit;
    QToolButton *m_clear;
    KeyHint *m_cap;
};

// One category chip: icon or colour square, label and count; checkable in an exclusive group.
class CategoryChip final : public QAbstractButton
{
    Q_OBJECT
public:
    CategoryChip(till::Chip chip, bool compact, QWidget *parent = nullptr);
    const till::Chip &chip() const { return m_chip; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    till::Chip m_chip;
    bool m_compact;
};

// A horizontally scrolling row of chips.
class CategoryChips final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CategoryChips(QWidget *parent = nullptr);
    void setChips(const QList<till::Chip> &chips, const std::optional<QString> &selected, bool compact);
    QList<CategoryChip *> chips() const { return m_buttons; }
    CategoryChip *chip(const QString &id) const;
    std::optional<QString> selected() const;

Q_SIGNALS:
    void chosen(const QString &id);

private:
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QList<till::Chip> m_chips;
    QList<CategoryChip *> m_buttons;
    bool m_compact = false;
};

// The catalogue area while the catalogue has no product: what to do about it.
class CatalogEmpty final : public ThemedWidget
{
    Q_OBJECT
public:
    CatalogEmpty(AppServices &services, std::function<void()> onOneOff, QWidget *parent = nullptr);
    QPushButton *startersButton() const { return m_starters; }
    QPushButton *productsButton() const { return m_products; }
    QPushButton *oneOffButton() const { return m_oneOff; }
    EmptyView *view() const { return m_view; }
    bool adding() const { return m_adding; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();
    QCoro::Task<> addStarters();

    AppServices &m_services;
    std::function<void()> m_onOneOff;
    qsizetype m_count = 0;
    bool m_adding = false;
    EmptyView *m_view;
    QPushButton *m_starters, *m_products, *m_oneOff;
    Subscription m_countWatch;
};

// One choice of the variant picker: label and key, price and the default mark.
class ChoiceTile final : public QAbstractButton
{
    Q_OBJECT
public:
    ChoiceTile(QString label, std::optional<Decimal> price, std::optional<int> key, bool isDefault,
               QWidget *parent = nullptr);
    bool isDefault() const { return m_default; }
    std::optional<int> keyNumber() const { return m_key; }
    QSize sizeHint() const override { return {160, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<Decimal> m_price;
    std::optional<int> m_key;
    bool m_default;
};

// The choices of a product with variants, taking the focus and the digit keys.
class VariantPicker final : public ThemedWidget
{
    Q_OBJECT
public:
    VariantPicker(Product product, bool compact, std::function<void(std::optional<ProductVariant>)> choose,
                  QWidget *parent = nullptr);
    QList<ChoiceTile *> tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    Product m_product;
    QList<std::optional<ProductVariant>> m_choices;
    std::function<void(std::optional<ProductVariant>)> m_choose;
    QList<ChoiceTile *> m_tiles;
};

// The catalogue-driven body of the receipt editor: search, chips, tiles, and the sale beside them
// (from 900 px of its own width) or in a sheet behind the cart bar.
class PosTill final : public ThemedWidget
{
    Q_OBJECT
public:
    PosTill(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    ~PosTill() override;

    void setState(const ReceiptEditorState &state);

    bool wide() const { return m_wide; }
    TillSearch *search() const { return m_search; }
    CategoryChips *mainChips() const { return m_mainChips; }
    CategoryChips *subChips() const { return m_subChips; }
    ProductGrid *grid() const { return m_grid; }
    CatalogEmpty *catalogEmpty() const { return m_empty; }
    EmptyView *noMatch() const { return m_noMatch; }
    QWidget *catalogArea() const;
    SalePanel *salePanel() const { return m_salePanel; }
    CartBar *cartBar() const { return m_cartBar; }
    CartSheet *cartSheet() const { return m_sheet; }
    TillKeys *keys() const { return m_keys; }
    QPushButton *productsButton() const { return m_productsButton; }
    const till::Catalogue &catalogue() const { return m_catalogue; }
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    std::optional<ReceiptLineDraft> selectedLine() const;

    // What a tile tap, Enter in the search and the one-off tile do.
    QCoro::Task<> add(Product product);
    void submitSearch();
    void addOneOff();
    void openCart();
    void clearSale();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    std::shared_ptr<ReceiptEditorController> controller() const;
    void refresh();
    // One refresh on the next turn for the lists that change together (the products, their
    // categories and the recent items arrive in one pass).
    void refreshSoon();
    void arrange();
    void clearSearch();
    void chooseChip(const QString &id);
    void addAs(const Product &product, const std::optional<ProductVariant> &variant);
    void edit(const QString &lineId);
    void step(const QString &lineId, int delta);
    // Whether the key would be handled; runs it when `run`.
    bool onKey(QObject *target, QKeyEvent *event, bool run);
    QCoro::Task<std::optional<std::optional<ProductVariant>>> chooseVariant(Product product);

    AppServices &m_services;
    ReceiptEditorArgs m_args;
    std::optional<ReceiptEditorState> m_state;
    QString m_query;
    QString m_category = till::allChip;
    std::optional<QString> m_selectedId;
    till::Catalogue m_catalogue;
    std::optional<QList<Product>> m_products;
    CategoryTree m_tree;
    bool m_wide = false;
    bool m_compact = false;
    std::vector<Subscription> m_subscriptions;

    QWidget *m_catalogPane;
    QVBoxLayout *m_catalogLayout;
    TillSearch *m_search;
    QPushButton *m_productsButton;
    CategoryChips *m_mainChips;
    CategoryChips *m_subChips;
    QStackedWidget *m_area;
    LoadingView *m_loading;
    CatalogEmpty *m_empty;
    ProductGrid *m_grid;
    EmptyView *m_noMatch;
    QString m_noMatchQuery;
    TillKeys *m_keys;
    SalePanel *m_salePanel;
    CartBar *m_cartBar;
    QPointer<CartSheet> m_sheet;
    QPointer<QWidget> m_filtered;
    bool m_refreshDue = false;
};

} // namespace ravlo
