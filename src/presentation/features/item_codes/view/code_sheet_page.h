#pragma once

#include "domain/transfer/code_sheet.h"
#include "domain/transfer/product_transfer.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

#include <functional>

class QCheckBox;
class QComboBox;
class QLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QToolButton;

namespace ravlo {

class AppServices;
class CodeSheetPage;

class InfoBanner;

// Sends the ready rows: the keys that went through, the refusals by key, and what stopped the rest.
using CodeSheetRequest = std::function<QCoro::Task<CodeRowsOutcome>(QList<CodeSheetRow>)>;

// One editable cell of the grid. It is known by its cell name (row key, "|", column) while it is
// bound; binding it again under the same name keeps its text, caret and focus unless the row's own
// value of the cell changed.
class SheetCell final : public QLineEdit
{
    Q_OBJECT
public:
    SheetCell(CodeSheetPage &page, CodeSheetColumn column, QWidget *parent);
    ~SheetCell() override;

    QString cellName() const { return m_name; }
    CodeSheetColumn column() const { return m_column; }
    void bind(const QString &rowKey, const QString &value, bool editable, const std::optional<QString> &problem);
    void unbind();
    // The cell paste of Ctrl+V: a block spreads over the cells, a single piece is typed at the caret.
    void pasteClipboard();
    // Colours again after a theme change.
    void refreshLook() { restyle(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    CodeSheetPage &m_page;
    CodeSheetColumn m_column;
    QString m_rowKey;
    QString m_name;
    QString m_value;
    bool m_editable = true;
    bool m_problem = false;
};

// The sheet's grid: a fixed header over rows 44 px high. Only the rows in view have widgets, and
// a row keeps its widget while it stays in view.
class SheetGrid;

// The full-window grid in which item-code requests are completed and the ready ones sent.
class CodeSheetPage final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString title;
        QString intro;
        QList<CodeSheetRow> rows;
        CodeSheet rules;
        CodeSheetRequest onRequest;
        bool products = false;
        bool lockCodes = false;
    };

    CodeSheetPage(AppServices &services, Options options, QWidget *parent = nullptr);
    ~CodeSheetPage() override;

    // Placed in its full-window page, whose close button and back ways it takes over.
    void attach(FullWindowPage *page);

    const QList<CodeSheetRow> &rows() const { return m_rows; }
    QList<CodeSheetColumn> columns() const;
    bool editable(CodeSheetColumn column) const;
    CodeSheet rules() const;
    QList<CodeSheetRow> open() const;
    CodeSheetProblems problems() const { return m_problems; }
    QList<CodeSheetRow> ready() const;
    const QSet<QString> &selected() const { return m_selected; }
    const QSet<QString> &requested() const { return m_requested; }
    const QHash<QString, QString> &failures() const { return m_failures; }
    bool busy() const { return m_busy; }
    CodeSheetColumn bulkColumn() const { return m_bulkColumn; }
    // The requested rows in sheet order: what the sheet answers.
    QList<CodeSheetRow> requestedRows() const;
    int rowIndex(const QString &key) const { return m_index.value(key, -1); }

    // The user's actions.
    void set(const QString &key, CodeSheetColumn column, const QString &value);
    void down(const QString &key, CodeSheetColumn column);
    void pasteBlock(const QString &key, CodeSheetColumn column, const QString &text);
    void applyToSelected();
    void pickMissing(CodeSheetColumn column);
    void toggle(const QString &key);
    void toggleAll();
    void setBulkColumn(CodeSheetColumn column);
    QCoro::Task<> request();
    void close();

    // The cells register themselves under their names while bound.
    void registerCell(const QString &name, SheetCell *cell);
    void unregisterCell(const QString &name, SheetCell *cell);
    SheetCell *cell(const QString &key, CodeSheetColumn column) const;
    static QString cellName(const QString &key, CodeSheetColumn column);
    static QString columnLabel(CodeSheetColumn column, const AppLocalizations &l10n);
    QString problemText(CodeSheetProblem problem, const AppLocalizations &l10n) const;

    QPushButton *requestButton() const { return m_requestButton; }
    QList<QPushButton *> chips() const { return m_chipButtons; }
    QLabel *readyChip() const { return m_readyChip; }
    QLabel *requestedChip() const { return m_requestedChip; }
    QLabel *selectedLabel() const { return m_selectedLabel; }
    QComboBox *bulkColumnBox() const { return m_bulkBox; }
    QLineEdit *bulkField() const { return m_bulkField; }
    QPushButton *applyButton() const { return m_apply; }
    QToolButton *gpcLink() const { return m_gpcLink; }
    QLabel *hintLine() const { return m_hint; }
    QCheckBox *headerCheck() const;
    QScrollBar *verticalBar() const;
    QScrollArea *horizontalArea() const;
    SheetGrid *grid() const { return m_grid; }
    InfoBanner *banner() const { return m_banner; }
    FullWindowPage *page() const { return m_page; }

Q_SIGNALS:
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    // Judges every open row again, or (after a single cell changed) only what that change touched.
    void rebuild(bool checkAll = true);
    void recheckCell(int index, const CodeSheetRow &before);
    void forget(const QString &key) { m_failures.remove(key); }

    AppServices &m_services;
    Options m_options;
    QList<CodeSheetRow> m_rows;
    QHash<QString, int> m_index;
    QSet<QString> m_selected;
    QSet<QString> m_requested;
    QHash<QString, QString> m_failures;
    bool m_busy = false;
    CodeSheetColumn m_bulkColumn = CodeSheetColumn::parentCode;
    CodeSheetProblems m_problems;
    QHash<QString, int> m_codeCounts; // over the open rows, as the problems were judged
    QHash<QString, QPointer<SheetCell>> m_cellFocus;
    QPointer<FullWindowPage> m_page;

    InfoBanner *m_banner;
    QPushButton *m_requestButton;
    QWidget *m_chipRow;
    QLayout *m_chipLayout;
    QLabel *m_readyChip;
    QLabel *m_requestedChip;
    QList<QPushButton *> m_chipButtons;
    QLabel *m_selectedLabel;
    QComboBox *m_bulkBox;
    QLineEdit *m_bulkField;
    QPushButton *m_apply;
    QToolButton *m_gpcLink;
    QLabel *m_hint;
    SheetGrid *m_grid;
};

// Opens the sheet over the window of `view`; completes with the requested rows when it closes.
QCoro::Task<QList<CodeSheetRow>> showCodeSheet(QPointer<QWidget> view, AppServices &services,
                                               CodeSheetPage::Options options);

} // namespace ravlo
