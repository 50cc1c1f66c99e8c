/*
 * Shows the receipt being edited at a till, once as a side pane and once as a bar with a sheet.
 * Editor state flows down: SalePanel::setState() feeds the lines, details, totals and footer, and
 * SaleLines hands each line to SaleLine::present(). Input flows back up as signals, MiniStepper
 * reporting a change in quantity, SaleLine and SaleLines adding the line id, and SalePanel passing
 * the request to its owner. CartSheet has no setState(); it takes the services and arguments
 * itself and refreshes from the controller it gets through them.
 */
#pragma once

#include "presentation/features/receipts/receipt_editor_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class BottomSheet;
class ElidedLabel;
class ReceiptCustomerCard;
class ReceiptIssueButton;
class ReceiptIssueFooter;
class ReceiptOrderCard;
class ReceiptPaymentCard;
class ReceiptTotalsCard;

// Minus, the quantity and plus; minus only above 1.
class MiniStepper final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit MiniStepper(QWidget *parent = nullptr);
    void setQuantity(const Decimal &quantity);
    void setHeightPx(int height);
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QLabel *quantityLabel() const { return m_quantity; }
    QString quantityText() const;

Q_SIGNALS:
    // Carries the change, not the new quantity: with 3 shown, a delta of -1 asks for 2. The
    // stepper stores no number of its own, so the result has to come back through setQuantity().
    void stepped(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void fitQuantity();

    QToolButton *m_minus;
    QLabel *m_quantity;
    QToolButton *m_plus;
};

// One line of the sale: title, quantity × price and a discount badge, the stepper, the total.
class SaleLine final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SaleLine(QWidget *parent = nullptr);
    // Replaces everything the row shows in one call. The total comes separately from the line, and
    // std::nullopt means there is none to show, which is not the same as a total of zero.
    void present(const ReceiptLineDraft &line, const std::optional<Decimal> &total, bool errors, bool selected,
                 bool compact);
    // Refers to the stored line, so a later present() changes what the reference reads. Copy the
    // id if it must outlive the next update.
    const QString &lineId() const { return m_line.id; }
    bool selected() const { return m_selected; }
    bool showsErrors() const { return m_errors; }
    QString titleText() const;
    QString subtitleText() const;
    QString badgeText() const;
    QString totalText() const;
    MiniStepper *stepper() const { return m_stepper; }
    QWidget *mainPart() const { return m_main; }
    ElidedLabel *titleLabel() const { return m_title; }
    QLabel *totalLabel() const { return m_totalLabel; }

Q_SIGNALS:
    void tapped(const QString &lineId);
    void stepped(const QString &lineId, int delta);

protected:
    // The main part is a plain QWidget without a click signal, so its input is caught here and
    // becomes tapped(). Returning true would stop the event from reaching the watched widget.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void render();

    // Copies of what present() was given. render() and retranslate() take no arguments, so the
    // texts can be rebuilt after a language change without new editor state.
    ReceiptLineDraft m_line;
    std::optional<Decimal> m_total;
    bool m_errors = false;
    bool m_selected = false;
    QWidget *m_main;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QLabel *m_badge;
    MiniStepper *m_stepper;
    QLabel *m_totalLabel;
};

// The rows of the sale, kept per line id: a change updates its row in place.
class SaleLines final : public QWidget
{
    Q_OBJECT
public:
    explicit SaleLines(QWidget *parent = nullptr);
    // An empty selectedId means that no line is selected. Because a surviving line keeps its
    // widget, a stepper button keeps its focus while the quantity beside it changes.
    void setState(const ReceiptEditorState &state, const std::optional<QString> &selectedId, bool compact);
    QList<SaleLine *> rows() const;
    // Returns null for an id that has no row, since QHash::value() gives a default value for a
    // missing key.
    SaleLine *row(const QString &lineId) const { return m_rows.value(lineId); }

Q_SIGNALS:
    void tapped(const QString &lineId);
    void stepped(const QString &lineId, int delta);

private:
    QVBoxLayout *m_layout;
    // A QHash has no dependable order, so walking it does not give the lines in the order of the
    // sale.
    QHash<QString, SaleLine *> m_rows;
};

// "Tap a product to start the sale".
class SaleEmpty final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SaleEmpty(QWidget *parent = nullptr);

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    QLabel *m_icon, *m_title, *m_text;
};

// "Tap a line to change its price, discount or tax".
class SaleHint final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SaleHint(QWidget *parent = nullptr);

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    QLabel *m_icon, *m_text;
};

// The wrapping row of key hints under the catalogue.
class TillKeys final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TillKeys(QWidget *parent = nullptr);
    // Layouts ask heightForWidth() only of widgets that answer true here. Without it the row would
    // be given a height that ignores wrapping, and hints on further lines could be cut off.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QStringList texts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    // Const although it can work on the hints: the list cannot change here, but the widgets it
    // points to can still be moved.
    int place(int width, bool apply) const;
    QList<QWidget *> m_hints;
    QList<QLabel *> m_labels;
};

// Customer, order, payment, problems and totals of the sale, in the till's column.
class SaleDetails final : public ThemedWidget
{
    Q_OBJECT
public:
    // A plain bool selects this constructor, while std::optional<bool> or std::nullopt selects the
    // private one. Delegating from here therefore needs an explicit optional, or the constructor
    // would call itself.
    SaleDetails(AppServices &services, ReceiptEditorArgs args, bool showTotal, QWidget *parent = nullptr);
    // Customer, order and payment only: the sale pane keeps the totals in view below its column.
    static SaleDetails *withoutTotals(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    void setState(const ReceiptEditorState &state);
    // Null for details built without totals, so check it before use.
    ReceiptTotalsCard *totals() const { return m_totals; }

private:
    // `totals`: none without the totals, else whether they show their total row.
    SaleDetails(AppServices &services, ReceiptEditorArgs args, std::optional<bool> totals, QWidget *parent);

    ReceiptCustomerCard *m_customer;
    ReceiptOrderCard *m_order;
    QWidget *m_orderGap;
    ReceiptPaymentCard *m_payment;
    ReceiptTotalsCard *m_totals = nullptr;
};

// The wide layout's sale pane: header, the lines and details in one scrolling column, then the
// totals and the issue footer.
class SalePanel final : public ThemedWidget
{
    Q_OBJECT
public:
    SalePanel(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    // The selection belongs to the caller: a tap goes out as editRequested(), and the highlight
    // follows from the selectedId passed in here.
    void setState(const ReceiptEditorState &state, const std::optional<QString> &selectedId);
    SaleLines *lines() const { return m_lines; }
    QToolButton *clearButton() const { return m_clear; }
    QString countText() const;
    bool emptyShown() const;
    ReceiptIssueFooter *footer() const { return m_footer; }
    ReceiptTotalsCard *totals() const { return m_totals; }
    QScrollArea *bodyArea() const { return m_body; }

Q_SIGNALS:
    void editRequested(const QString &lineId);
    void stepRequested(const QString &lineId, int delta);
    void clearRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    QLabel *m_title;
    ElidedLabel *m_count;
    QToolButton *m_clear;
    QScrollArea *m_body;
    SaleEmpty *m_empty;
    SaleLines *m_lines;
    SaleHint *m_hint;
    QWidget *m_linesEnd;
    SaleDetails *m_details;
    ReceiptTotalsCard *m_totals;
    ReceiptIssueFooter *m_footer;
    // Empty until the first setState(), so a theme or language change arriving earlier has no sale
    // to draw from.
    std::optional<ReceiptEditorState> m_state;
    std::optional<QString> m_shownSelection;
};

// The narrow layout's bar: quantity or "!", "View sale" over the count, the total.
class CartBar final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CartBar(QWidget *parent = nullptr);
    void setState(const ReceiptEditorState &state);
    QString badgeText() const;
    QString subtitleText() const;
    QString totalText() const;
    QLabel *badge() const { return m_badge; }

Q_SIGNALS:
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    // The bar is a plain widget rather than a button, so mouse and keyboard activation are both
    // handled here and lead to opened().
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    // Kept so that the badge, count and total can be worded again by retranslate(); empty before
    // the first setState().
    std::optional<ReceiptEditorState> m_state;
    QLabel *m_badge, *m_title, *m_total, *m_expand;
    ElidedLabel *m_subtitle;
};

// The sale in a sheet over the bottom of the window; closes itself once the receipt is issued.
class CartSheet final : public ThemedWidget
{
    Q_OBJECT
public:
    // The starting selection is taken by value, so from then on the sheet holds its own, and
    // onSelect is the way the opener hears of a choice.
    CartSheet(AppServices &services, ReceiptEditorArgs args, std::optional<QString> selected,
              std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);
    ~CartSheet() override;
    // The sheet is supplied after construction, so m_sheet is null until this call.
    void setSheet(BottomSheet *sheet);
    const std::optional<QString> &selected() const { return m_selected; }
    SaleLines *lines() const { return m_lines; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *saveButton() const { return m_save; }
    ReceiptIssueButton *issueButton() const { return m_issue; }
    bool emptyShown() const;

Q_SIGNALS:
    void clearRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void select(const QString &lineId);
    // No member holds the controller. Keep the returned pointer in a local for as long as it is
    // used, so that it stays alive across the calls.
    std::shared_ptr<ReceiptEditorController> controller() const;

    // A reference, so the services must outlive this widget.
    AppServices &m_services;
    ReceiptEditorArgs m_args;
    std::optional<QString> m_selected;
    std::function<void(const QString &)> m_onSelect;
    // A QPointer turns null when the sheet is destroyed elsewhere, so test it before each use.
    QPointer<BottomSheet> m_sheet;
    // Declared after the services, arguments, selection and callback, and so destroyed before
    // them.
    std::vector<Subscription> m_subscriptions;
    QLabel *m_title, *m_totalLabel, *m_total;
    ElidedLabel *m_count;
    QToolButton *m_clear, *m_close, *m_save;
    SaleEmpty *m_empty;
    SaleLines *m_lines;
    SaleHint *m_hint;
    SaleDetails *m_details;
    QWidget *m_footer;
    ReceiptIssueButton *m_issue;
    bool m_closing = false;
};

} // namespace ravlo
