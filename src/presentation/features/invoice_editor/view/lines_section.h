#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoice_editor/view/editor_section.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QCompleter;
class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class BottomSheet;
class CodeOptionsModel;
class DashedOutline;
class SectionCard;
class FieldLineEdit;
class KeyHint;
class LineCard;
class LineSheet;
class LinesTable;

// The quick-add field: searches the approved item codes, or takes a typed description, and adds a
// line on Enter. Ctrl+L moves the focus into it.
class QuickAddLine final : public ThemedWidget
{
    Q_OBJECT
public:
    using AddCallback = std::function<void(const std::optional<CodeEntry> &, const QString &)>;
    explicit QuickAddLine(AddCallback onAdd, QWidget *parent = nullptr);
    void setOptions(const QList<CodeEntry> &options);
    void setCompactWindow(bool compact);
    // The entries offered for a text, in the options' order, at most 12.
    QList<CodeEntry> matches(const QString &text) const;
    FieldLineEdit *lineEdit() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    CodeOptionsModel *offered() const { return m_model; }
    QShortcut *shortcut() const { return m_shortcut; }
    bool keyHintShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    std::vector<int> matchRows(const QString &text) const;
    void refill();
    void choose(int row);
    void add(const std::optional<CodeEntry> &entry);

    AddCallback m_onAdd;
    QList<CodeEntry> m_options;
    DashedOutline *m_outline = nullptr;
    FieldLineEdit *m_edit = nullptr;
    KeyHint *m_keyHint = nullptr;
    CodeOptionsModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
    QShortcut *m_shortcut = nullptr;
};

// The lines of the invoice: quick add and blank line, then a table from 560 px of the section's
// inner width, or cards below it. Rows and cards are kept per line id.
class LinesSection final : public EditorSection
{
    Q_OBJECT
public:
    explicit LinesSection(QWidget *parent = nullptr);
    ~LinesSection() override;
    void setScope(const EditorScope &scope) override;

    bool wide() const { return m_wide; }
    std::optional<QString> openLine() const { return m_open; }
    QuickAddLine *quickAdd() const { return m_quickAdd; }
    QPushButton *blankButton() const { return m_blankButton; }
    QToolButton *blankIconButton() const { return m_blankIcon; }
    QLabel *errorLabel() const { return m_error; }
    LinesTable *table() const { return m_table; }
    LineCard *card(const QString &lineId) const { return m_cards.value(lineId); }
    QList<LineCard *> cards() const;
    // The open sheet, if any.
    LineSheet *sheet() const;
    // The width the body measures (the card's inner width).
    int bodyWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void retranslate();
    void restyle();
    SectionCard *m_card = nullptr;
    void refresh();
    void updateCards(const QSet<QString> &errorLines);
    void opened(const QString &id, bool showSheet);
    void toggle(const QString &id);
    void addBlank(bool showSheet);
    void addFrom(const std::optional<CodeEntry> &option, const QString &text);

    std::optional<EditorScope> m_scope;
    std::optional<QString> m_open;
    bool m_firstBuild = false;
    bool m_wide = false;
    bool m_formQueued = false;
    Subscription m_codesWatch;
    QWidget *m_body = nullptr;
    QWidget *m_addRow = nullptr;
    QuickAddLine *m_quickAdd = nullptr;
    QPushButton *m_blankButton = nullptr;
    QToolButton *m_blankIcon = nullptr;
    QLabel *m_error = nullptr;
    LinesTable *m_table = nullptr;
    QWidget *m_cardsHost = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QHash<QString, LineCard *> m_cards;
    QStringList m_cardOrder;
    QPointer<BottomSheet> m_sheetHost;
    QPointer<LineSheet> m_sheet;
};

} // namespace ravlo
