#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/receipts/receipt_pdf.h"
#include "presentation/features/receipts/receipt_view_entries.h"
#include "presentation/widgets/themed_widget.h"

#include <QBuffer>
#include <QPageLayout>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class SegmentedChoice;

// Printing a finished PDF: the system print dialog for a printer set to the paper, then the pages
// of the same bytes drawn at the printer's resolution at their own size (printPdfPages).
class ReceiptPrinting
{
public:
    ReceiptPrinting() = delete;
    // The page layout the dialog starts with: 80 mm wide and as long as the PDF's first page
    // with 5 mm margins, or A4 with 20 mm margins.
    static QPageLayout pageLayout(ReceiptPaper paper, const QByteArray &pdf);
    // Fails with the printer's problem; nothing when the dialog is cancelled.
    static QCoro::Task<> print(QWidget *parent, QByteArray pdf, QString jobName, ReceiptPaper paper);
    // Test seam: the next dialog answers at once with this, given the printer it would show
    // (true prints); the printer can be pointed at a file.
    static void preloadDialog(std::function<bool(QPrinter &)> answer);
};

// A page above the whole window, closed by its close button or Esc; it deletes itself when closed.
class FullScreenPage final : public ThemedWidget
{
    Q_OBJECT
public:
    FullScreenPage(QWidget *window, QWidget *content);
    ~FullScreenPage() override;
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void close();
    // The page on top of the window, if any.
    static FullScreenPage *top(const QWidget *window);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void refreshTheme() override;

private:
    QPointer<QWidget> m_window;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_closed = false;
};

// Completes once the page has closed, also when the window takes it down: the wait is on a
// future its going finishes, never on a queued call to a page that may be gone.
QCoro::Task<> untilClosed(FullScreenPage *page);

// The title bar of a full-screen page: close, title, then the actions at the end.
class PageTitleBar final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit PageTitleBar(QString title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // A widget after the title (a status badge); replaces the one before.
    void setTitleTrailing(QWidget *widget);
    void addAction(QWidget *action);
    void clearActions();
    // A back arrow (compact windows) instead of the cross.
    void setBackIcon(bool back);
    QToolButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }

Q_SIGNALS:
    void closeRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    QToolButton *m_close;
    QLabel *m_title;
    QWidget *m_trailing = nullptr;
    QWidget *m_actions;
    bool m_back = false;
};

// The PDF of one receipt on the 80 mm roll or A4, to print or to save. Opens on the paper picked
// last in this run.
class ReceiptPrintScreen final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptPrintScreen(AppServices &services, QString json, QString title, QWidget *parent = nullptr);
    ~ReceiptPrintScreen() override;

    ReceiptPaper paper() const { return m_paper; }
    void setPaper(ReceiptPaper paper);
    QString fileName() const;
    bool ready() const;

    // The actions.
    QCoro::Task<> save();
    QCoro::Task<> print();
    void retry();

    // What the screen shows, for its tests.
    PageTitleBar *titleBar() const { return m_bar; }
    QToolButton *saveButton() const { return m_save; }
    QPushButton *printButton() const { return m_print; }
    SegmentedChoice *paperChoice() const { return m_papers; }
    AsyncValueView *body() const { return m_body; }
    QPdfDocument *document() const { return m_document; }
    // The bytes shown, whatever their state.
    const std::optional<QByteArray> &shownBytes() const { return m_shown; }

    // The paper the next print screen opens on; set by every pick.
    static ReceiptPaper lastPaper();
    static void setLastPaper(ReceiptPaper paper);

Q_SIGNALS:
    void closeRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    const Entry<AsyncValue<QByteArray>> &entry() const;
    void watch();
    void showState(const AsyncValue<QByteArray> &state);

    AppServices &m_services;
    QString m_json;
    QString m_title;
    ReceiptPaper m_paper;
    std::optional<Subscription> m_subscription;
    AsyncValue<QByteArray> m_state;
    std::optional<QByteArray> m_shown;

    PageTitleBar *m_bar;
    QToolButton *m_save;
    QPushButton *m_print;
    SegmentedChoice *m_papers;
    QPdfDocument *m_document;
    QBuffer *m_buffer = nullptr;
    QPdfView *m_view;
    AsyncValueView *m_body;
};

// Opens the print screen of the receipt stored here with that UUID above the window, and ends
// when it is closed. It waits for the stored receipt; a UUID that no stored row has shows that
// the receipt isn't on this device.
QCoro::Task<> showReceiptPrint(QWidget *context, AppServices &services, QString uuid);
// The print screen of a receipt text from elsewhere (the authority's), titled `title`.
QCoro::Task<> showReceiptJsonPrint(QWidget *context, AppServices &services, QString json, QString title);

} // namespace ravlo
