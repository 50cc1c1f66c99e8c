#pragma once

#include "domain/transfer/csv_problem_text.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class EmptyView;
class InfoBanner;

// The control under a card's subtitle: an outlined button with an edit icon (the product import's
// code button), an optional mark after it, and what pressing it does.
struct PreviewTrailing
{
    QString text;
    bool mono = false;      // a code: monospace, left to right
    bool warning = false;   // drawn in the warning colour
    QString mark;           // after the button, in the accent colour ("Changed")
    QString tooltip;
    std::function<void()> activate;
};

struct PreviewEntry
{
    PreviewItem item;
    std::optional<PreviewTrailing> trailing = std::nullopt;
};

// Everything the preview shows, in one language.
struct ImportPreviewContent
{
    QString title;
    QString fileName;
    QList<PreviewEntry> items;
    QList<CsvProblem> fileProblems;
    QHash<QString, CsvColumn> columns;
    QString note;
    std::optional<QString> confirmLabel;
    std::optional<QString> secondaryLabel;
};

// The content in the language given; made again on a language change.
using PreviewContentBuilder = std::function<ImportPreviewContent(const AppLocalizations &)>;

// The cards of the records under a header, painted: only the cards in view cost anything, so a
// file of thousands of records scrolls as one of ten. Arrows move the current card; Enter or Space
// presses its trailing button.
class PreviewCardList final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Status { ready, errors, skipped };
    static constexpr int maxWidth = 960;
    static constexpr int gap = 16;

    explicit PreviewCardList(QWidget *header, QWidget *parent = nullptr);

    void setEntries(QList<PreviewEntry> entries, QHash<QString, CsvColumn> columns);
    int count() const { return int(m_entries.size()); }
    const PreviewEntry &entry(int index) const { return m_entries.at(index); }
    static Status status(const PreviewItem &item);
    // The problem lines of a card as painted, in the interface language.
    QStringList problemLines(int index) const;
    // Where a card and its trailing button are, in viewport coordinates.
    QRect cardRect(int index) const;
    QRect trailingRect(int index) const;
    int current() const { return m_current; }
    void setCurrent(int index);
    void scrollToCard(int index);
    // How many cards the last paint drew.
    int paintedCards() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Texts
    {
        QStringList problems;
        std::vector<bool> warnings;
    };
    void relayout();
    int contentWidth() const;
    int contentLeft() const;
    int cardHeight(int index, int width) const;
    const Texts &texts(int index) const;
    int cardAt(const QPoint &viewportPos) const;
    void fonts();

    QWidget *m_header;
    QList<PreviewEntry> m_entries;
    QHash<QString, CsvColumn> m_columns;
    mutable std::vector<std::optional<Texts>> m_texts;
    std::vector<int> m_tops; // each card's top from the content's top, then the end
    int m_headerHeight = 0;
    int m_laidWidth = -1;
    int m_current = -1;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_painted = 0;
    bool m_arabicHeaders = true;
    QFont m_titleFont, m_bodyFont, m_smallFont, m_monoFont, m_markFont;
};

// The preview of an import: file name, counts, note, file problems, the flow's panel, and one card
// per record; the title bar's buttons confirm the import or take the second way. Holds no state of
// its own: the flow gives it all its content.
class ImportPreviewPage final : public ThemedWidget
{
    Q_OBJECT
public:
    ImportPreviewPage(PreviewContentBuilder content, QWidget *panel = nullptr, QWidget *parent = nullptr);

    // Builds the content again (the flow's values changed).
    void rebuild();
    const ImportPreviewContent &content() const { return m_content; }
    PreviewCounts counts() const { return m_counts; }

    // The title bar's buttons, made once; hidden when the content has no label for them.
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *secondaryButton() const { return m_secondary; }
    PreviewCardList *cards() const { return m_cards; }
    QStringList chipTexts() const;
    QStringList bannerTexts() const; // the note, then the file problems
    QList<bool> fileProblemWarnings() const;
    bool emptyShown() const;
    // Shows the title bar's buttons the content has labels for (again after they moved there).
    void updateButtons();
    // A thin bar under the title bar while the flow works out new content.
    void setBusy(bool busy);
    bool busy() const;

Q_SIGNALS:
    void confirmed();
    void secondaryChosen();
    // The content was built again (a new language, new values).
    void rebuilt();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void apply();

    PreviewContentBuilder m_build;
    ImportPreviewContent m_content;
    PreviewCounts m_counts;
    QWidget *m_header;
    QVBoxLayout *m_headerLayout;
    QLabel *m_fileName;
    QWidget *m_chips;
    InfoBanner *m_note = nullptr;
    QList<InfoBanner *> m_problems;
    QWidget *m_panel;
    EmptyView *m_empty = nullptr;
    PreviewCardList *m_cards;
    QProgressBar *m_bar;
    QPushButton *m_confirm;
    QPushButton *m_secondary;
};

} // namespace ravlo
