#pragma once

#include "domain/entities/domain_enums.h"
#include "domain/entities/item_codes.h"
#include "domain/entities/submission.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

class QLabel;
class QHBoxLayout;

namespace ravlo {

enum class BadgeTone { pending, success, warning, error, neutral };
enum class BannerTone { info, success, warning, error };

// The small coloured pill of a status: a dot (a ring while in progress) and one line of label.
class StatusBadge final : public ThemedWidget
{
    Q_OBJECT
public:
    StatusBadge(QString label, BadgeTone tone, bool inProgress = false, QWidget *parent = nullptr);

    static StatusBadge *submission(SubmissionStatus status, QWidget *parent = nullptr);
    static StatusBadge *local(LocalDocumentState state, QWidget *parent = nullptr);
    static StatusBadge *document(DocumentStatus status, QWidget *parent = nullptr);
    static StatusBadge *code(CodeRequestStatus status, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    BadgeTone tone() const { return m_tone; }
    bool inProgress() const { return m_inProgress; }
    // Background and foreground of a tone.
    static std::pair<QColor, QColor> colors(const J8Tokens &tokens, BadgeTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    QFont labelFont() const;

    QString m_label;
    BadgeTone m_tone;
    bool m_inProgress;
};

// A coloured strip of a note: icon, wrapping text and an optional action at the end.
class InfoBanner final : public ThemedWidget
{
    Q_OBJECT
public:
    InfoBanner(QString text, IconSubject icon, BannerTone tone, QWidget *action = nullptr, QWidget *parent = nullptr);

    static std::pair<QColor, QColor> colors(const AppTheme &theme, BannerTone tone);
    QString text() const;
    BannerTone tone() const { return m_tone; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    IconSubject m_icon;
    BannerTone m_tone;
    QLabel *m_iconLabel;
    QLabel *m_text;
};

} // namespace ravlo
