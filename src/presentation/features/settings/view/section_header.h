#pragma once

#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/themed_widget.h"

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace ravlo {

// The header above a section's page: in compact width a back button, the title and subtitle, and
// at the end a refresh button when the section has a refresh action.
class SectionHeader final : public ThemedWidget
{
    Q_OBJECT
public:
    SectionHeader(QString title, QString subtitle, bool compact, std::function<void()> back,
                  std::optional<RefreshButton::Refresh> refresh, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    RefreshButton *refreshButton() const { return m_refresh; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void elide();

    QString m_titleText, m_subtitleText;
    QToolButton *m_back = nullptr;
    RefreshButton *m_refresh = nullptr;
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace ravlo
