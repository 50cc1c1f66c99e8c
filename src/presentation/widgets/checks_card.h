#pragma once

#include "l10n/tx.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

// A surface card with a line border, 16 px corners and the small shadow.
void paintCardSurface(QWidget *widget);

// One problem of the checks card: "where: message" and a chevron; a tap runs its action.
class ProblemRow final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ProblemRow(QWidget *parent = nullptr);
    void setProblem(const StageProblem &problem, bool revealed);
    QString text() const;
    // Fill and text colours of the row's tone.
    QPair<QColor, QColor> tone() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StageProblem m_problem;
    bool m_revealed = false;
    QLabel *m_label;
};

// What still stands between a document and its submission: the count of errors, the first
// problems, a way to the rest and a Validate button.
class ChecksCard final : public ThemedWidget
{
    Q_OBJECT
public:
    ChecksCard(int maxShown, Tx readyTitle, QWidget *parent = nullptr);

    void setProblems(QList<StageProblem> problems, bool revealed);
    void setOnMore(std::function<void()> onMore);
    void setOnValidate(std::function<void()> onValidate);
    void setFootnote(std::optional<QString> footnote);

    QString badgeText() const;
    QString title() const;
    QPair<QColor, QColor> tone() const;
    QPushButton *validateButton() const { return m_validate; }
    QPushButton *moreButton() const { return m_more; }
    QString moreText() const;
    bool readySentenceShown() const;
    QList<ProblemRow *> rows() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void refresh();

    int m_maxShown;
    Tx m_readyTitle; // in the language shown
    QList<StageProblem> m_problems;
    bool m_revealed = false;
    std::function<void()> m_onMore, m_onValidate;
    std::optional<QString> m_footnote;
    QWidget *m_badge;
    QLabel *m_title;
    QPushButton *m_validate;
    QLabel *m_ready;
    QVBoxLayout *m_rowLayout;
    QList<ProblemRow *> m_rows;
    QPushButton *m_more;
    QLabel *m_moreText;
    QLabel *m_footnoteLabel;
};

} // namespace ravlo
