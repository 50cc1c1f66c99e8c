#pragma once

#include "domain/entities/code_tables.h"
#include "presentation/app/container/container.h"
#include "presentation/features/receipts/view/receipt_card.h"

#include <QAbstractButton>
#include <QHash>

#include <functional>
#include <optional>

class QCompleter;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class FieldLineEdit;
class QuantityStepper;
class ReceiptRowsColumn;
class SectionCard;
class SuggestedLinesModel;

// The one-line search above the lines: recent items (with their price, added at once) and the
// approved item codes (opened in the line editor), or the typed text as a new line's description.
class ReceiptAddItemField final : public ThemedWidget
{
    Q_OBJECT
public:
    using AddCallback = std::function<void(const ReceiptLineDraft &)>;
    ReceiptAddItemField(AddCallback onAdd, std::function<ReceiptLineDraft()> blankLine, QWidget *parent = nullptr);

    void setSources(const QList<ReceiptLineDraft> &recent, const QList<CodeEntry> &codes);
    void setCompactWindow(bool compact);
    QList<ReceiptLineDraft> matches(const QString &text) const;
    FieldLineEdit *lineEdit() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    bool keyHintShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void refill();
    void choose(int row);
    void add(const std::optional<ReceiptLineDraft> &suggestion);

    AddCallback m_onAdd;
    std::function<ReceiptLineDraft()> m_blankLine;
    QList<ReceiptLineDraft> m_recent;
    QList<CodeEntry> m_codes;
    bool m_compact = false;
    QLabel *m_icon = nullptr;
    FieldLineEdit *m_edit = nullptr;
    SuggestedLinesModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// One recently sold item: its description over its price.
class RecentItemTile final : public QAbstractButton
{
    Q_OBJECT
public:
    RecentItemTile(ReceiptLineDraft item, QWidget *parent = nullptr);
    const ReceiptLineDraft &item() const { return m_item; }
    QString priceText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReceiptLineDraft m_item;
};

// The tiles of recently sold items, 2 to 6 columns by the width (110 px a column in a compact
// window, 150 px elsewhere), 10 px apart.
class ReceiptRecentTiles final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiptRecentTiles(std::function<void(const ReceiptLineDraft &)> onTap, QWidget *parent = nullptr);

    void setItems(const QList<ReceiptLineDraft> &items);
    void setCompactWindow(bool compact);
    QList<RecentItemTile *> tiles() const { return m_tiles; }
    int columns() const { return columnsFor(width()); }
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::function<void(const ReceiptLineDraft &)> m_onTap;
    QList<ReceiptLineDraft> m_items;
    QList<RecentItemTile *> m_tiles;
    bool m_compact = false;
};

// One line of the receipt: its title and subtitle, its quantity stepper and, from 560 px of its
// own width, its unit price, total and remove button. A tap opens it in the line editor.
class ReceiptItemRow final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptItemRow(AppServices &services, std::shared_ptr<ReceiptEditorController> controller, QWidget *parent = nullptr);

    // Everything the row shows; cheap when nothing changed.
    void present(const ReceiptEditorState &state, int index, bool last, bool justAdded);
    const QString &lineId() const { return m_lineId; }
    bool wide() const { return m_wide; }
    QString titleText() const;
    QString subtitleText() const;
    bool showsErrors() const { return m_errors; }
    QuantityStepper *stepper() const { return m_stepper; }
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void tapped(const QString &lineId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    // What the row shows of the state: a state that leaves it alike leaves the row untouched, so a
    // keystroke in one line redraws (and relays out) that row only.
    struct View
    {
        ReceiptLineDraft line;
        std::optional<Decimal> total;
        bool returning = false;
        bool removable = true;
        bool errors = false;
        bool quantityError = false;
        bool last = true;
        bool justAdded = false;
        friend bool operator==(const View &, const View &) = default;
    };

    void render();
    void setQuantity(const std::optional<Decimal> &quantity);

    AppServices &m_services;
    std::shared_ptr<ReceiptEditorController> m_controller;
    std::optional<View> m_view;
    QString m_lineId;
    bool m_wide = false;
    bool m_errors = false;
    bool m_styled = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QuantityStepper *m_stepper;
    QLabel *m_price;
    QLabel *m_total;
    QToolButton *m_remove;
};

// The lines of the receipt form: outside a return, the add-item field and the recent tiles above
// the card; in the card the counts, one row per line (kept per line id) and "Add item".
class ReceiptLinesCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptLinesCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    // A line with a price goes on the receipt at once; any other, or none (a default line), is
    // offered to the line editor as a new line under a new id.
    void add(const std::optional<ReceiptLineDraft> &line = std::nullopt);

    ReceiptAddItemField *addField() const { return m_addField; }
    ReceiptRecentTiles *recentTiles() const { return m_tiles; }
    QList<ReceiptItemRow *> rows() const;
    QString countText() const;
    std::optional<QString> justAdded() const { return m_justAdded; }
    QPushButton *addButton() const { return m_addButton; }
    QString noLinesText() const;
    bool returnBannerShown() const;

Q_SIGNALS:
    // The line editor is wanted for this line; `isNew` when it is not on the receipt yet.
    void editRequested(const ReceiptLineDraft &line, bool isNew);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshSources();

    QWidget *m_addArea;
    ReceiptAddItemField *m_addField;
    QLabel *m_recentCaption;
    ReceiptRecentTiles *m_tiles;
    SectionCard *m_card;
    QLabel *m_beforeTax;
    QWidget *m_banner;
    QLabel *m_noLines;
    ReceiptRowsColumn *m_rowsHost;
    QPushButton *m_addButton;
    QHash<QString, ReceiptItemRow *> m_rows;
    std::optional<QString> m_justAdded;
    QList<ReceiptLineDraft> m_recent;
    QList<CodeEntry> m_codes;
    Subscription m_recentWatch, m_codesWatch;
};

} // namespace ravlo
