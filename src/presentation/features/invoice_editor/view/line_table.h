#pragma once

#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/features/invoice_editor/view/line_summary.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class LineEditor;

// The ids of the lines that have an error shown at or under them, found in one pass.
QSet<QString> linesWithVisibleErrors(const EditorState &state);

// The duplicate and remove buttons of an expanded row, with the line's net and tax.
class LineActions final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineActions(QWidget *parent = nullptr);
    void setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated);
    QPushButton *duplicateButton() const { return m_duplicate; }
    QPushButton *removeButton() const { return m_remove; }
    QString netText() const;

Q_SIGNALS:
    void duplicateRequested();
    void removeRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    QPushButton *m_duplicate;
    QPushButton *m_remove;
    QLabel *m_net;
    std::optional<CalculatedLine> m_calculated;
};

// The cells of a row, as one button that toggles it.
class LineRowHeader final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LineRowHeader(QWidget *parent = nullptr);
    QLabel *number, *title, *subtitle, *quantityPrice, *total, *expand;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One line of the table: the cells, and when expanded the line editor and the actions.
class LineRow final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineRow(QWidget *parent = nullptr);
    void setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated,
                 int index, bool open, bool errors, bool last);
    bool expanded() const { return m_expanded; }
    bool errors() const { return m_errors; }
    bool last() const { return m_last; }
    LineRowHeader *header() const { return m_header; }
    // Made on the first expansion, kept afterwards.
    LineEditor *editor() const { return m_editor; }
    LineActions *actions() const { return m_actions; }

Q_SIGNALS:
    void toggled();
    void duplicateRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    void restyle();

    QVBoxLayout *m_layout;
    QVBoxLayout *m_inner;
    LineRowHeader *m_header;
    LineEditor *m_editor = nullptr;
    LineActions *m_actions = nullptr;
    std::function<void()> m_remove;
    std::optional<LineDraft> m_line;
    std::optional<CalculatedLine> m_calculated;
    int m_index = -1;
    bool m_expanded = false;
    bool m_errors = false;
    bool m_last = false;
    QString m_language;
};

// The lines as a table, one row per line kept by its id.
class LinesTable final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LinesTable(QWidget *parent = nullptr);
    void setLines(const EditorScope &scope, const std::optional<QString> &openLine, const QSet<QString> &errorLines);
    LineRow *row(const QString &lineId) const { return m_rows.value(lineId); }
    QList<LineRow *> rows() const;

Q_SIGNALS:
    void toggleRequested(const QString &lineId);
    void duplicateRequested(const QString &lineId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    QWidget *m_header;
    QLabel *m_numberHead, *m_itemHead, *m_quantityHead, *m_totalHead;
    QVBoxLayout *m_rowsLayout;
    QHash<QString, LineRow *> m_rows;
    QStringList m_order;
};

// One line as a card: title and total, then quantity × price, discount and taxes.
class LineCard final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineCard(QWidget *parent = nullptr);
    void setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated,
                 bool open, bool errors);
    QString titleText() const;
    QString totalText() const;
    QString detailText() const;
    bool open() const { return m_open; }
    bool errors() const { return m_errors; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void refreshTheme() override;

private:
    QLabel *m_title, *m_total, *m_detail;
    std::optional<LineDraft> m_line;
    std::optional<CalculatedLine> m_calculated;
    bool m_open = false, m_errors = false;
    QString m_language;
};

} // namespace ravlo
