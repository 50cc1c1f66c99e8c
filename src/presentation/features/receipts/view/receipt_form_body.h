#pragma once

#include "presentation/features/receipts/view/receipt_card.h"

#include <QCoro/QCoroTask>
#include <QPushButton>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class ReceiptCustomerCard;
class ReceiptLinesCard;
class ReceiptMoreCard;
class ReceiptOrderCard;
class ReceiptPaymentCard;
class ReceiptPaymentMethods;

// Issues (or corrects) the receipt of the editor; on refused problems tells how many and calls
// `onProblems`, on another failure shows its snack bar.
QCoro::Task<> issueReceipt(QWidget *context, AppServices &services, ReceiptEditorArgs args,
                           std::function<void()> onProblems);
// Saves the draft now and says so, or shows the failure; true once saved.
QCoro::Task<bool> saveReceiptDraft(QWidget *context, AppServices &services, ReceiptEditorArgs args);
// Marks the problem's path touched and opens where it can be fixed.
void openReceiptProblem(QWidget *context, AppServices &services, const ReceiptEditorArgs &args,
                        const ValidationIssue &issue);
void openFirstLineProblem(QWidget *context, AppServices &services, const ReceiptEditorArgs &args);

// "Issue receipt", or "Issue corrected receipt" in a correction; enabled with a POS, while not
// issuing and not issued.
class ReceiptIssueButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit ReceiptIssueButton(QWidget *parent = nullptr);
    void setState(const ReceiptEditorState &state, bool compactWindow);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_issuing = false;
    bool m_compact = false;
};

// The receipt's totals, as a card or embedded at the foot of a pane, with the banners of the
// problems of the whole receipt and of the POS.
class ReceiptTotalsCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptTotalsCard(AppServices &services, ReceiptEditorArgs args, bool embedded, bool showTotal,
                      QWidget *parent = nullptr);
    // "label: amount" per row shown, the total last when shown.
    QStringList rows() const;
    QStringList bannerTexts() const;

protected:
    void refresh() override;
    void retranslate() override;
    void refreshTheme() override;

private:
    // What the rows show: they are made anew only when it changes (or the look or language does).
    struct Shown
    {
        QStringList rows; // label, amount, label, amount, …
        QList<ValidationIssue> banners;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    bool m_embedded, m_showTotal;
    QVBoxLayout *m_rows;
    QLabel *m_title = nullptr;
    std::optional<Shown> m_shown;
};

// The foot of the form's side pane: save as draft (not in a correction) and the issue button.
class ReceiptIssueFooter final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptIssueFooter(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    QToolButton *saveButton() const { return m_save; }
    ReceiptIssueButton *issueButton() const { return m_issue; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_save;
    ReceiptIssueButton *m_issue;
};

// The foot of the narrow form: payment methods and the item count, the problem count or the
// tax, the total, and the issue button.
class ReceiptPhoneFooter final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptPhoneFooter(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    QString countText() const;
    QString statusText() const;
    QString totalText() const;
    ReceiptIssueButton *issueButton() const { return m_issue; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    ReceiptPaymentMethods *m_methods;
    QLabel *m_count;
    QLabel *m_status;
    QLabel *m_total;
    ReceiptIssueButton *m_issue;
};

// The form of the receipt editor: from 900 px of its width the cards on the left and a 380 px
// pane with customer, payment, totals and the issue footer; narrower one column above the
// narrow footer.
class ReceiptFormBody final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptFormBody(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    void setState(const ReceiptEditorState &state);

    bool twoPanes() const { return m_wide; }
    QWidget *sidePane() const { return m_side; }
    ReceiptLinesCard *linesCard() const { return m_lines; }
    ReceiptPaymentCard *paymentCard() const { return m_payment; }
    ReceiptOrderCard *orderCard() const { return m_order; }
    ReceiptTotalsCard *inlineTotals() const { return m_inlineTotals; }
    ReceiptTotalsCard *sideTotals() const { return m_sideTotals; }
    ReceiptIssueFooter *issueFooter() const { return m_footer; }
    ReceiptPhoneFooter *phoneFooter() const { return m_phone; }
    // The cards shown, in their order, by class name.
    QStringList shownCards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void place();

    AppServices &m_services;
    ReceiptEditorArgs m_args;
    std::optional<ReceiptEditorState> m_state;
    bool m_wide = false;
    bool m_arranged = false;
    QScrollArea *m_mainScroll;
    QWidget *m_mainColumn;
    QVBoxLayout *m_mainLayout;
    QWidget *m_side;
    QScrollArea *m_sideScroll;
    QVBoxLayout *m_sideLayout;
    ReceiptLinesCard *m_lines;
    ReceiptOrderCard *m_order;
    ReceiptMoreCard *m_more;
    ReceiptCustomerCard *m_customer;
    ReceiptPaymentCard *m_payment;
    ReceiptTotalsCard *m_inlineTotals;
    ReceiptTotalsCard *m_sideTotals;
    ReceiptIssueFooter *m_footer;
    ReceiptPhoneFooter *m_phone;
};

} // namespace ravlo
