#pragma once

#include "core/config/eta_environment.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <optional>

namespace ravlo {

class AppServices;

enum class EnvTone { live, preprod, sandbox };

// A rounded pill of an environment: a dot and a label in the tone's colours.
class EnvironmentPill final : public ThemedWidget
{
    Q_OBJECT
public:
    EnvironmentPill(EnvTone tone, QString label, QString tooltip, bool onDark, bool compact, QWidget *parent = nullptr);
    void set(EnvTone tone, QString label, QString tooltip);

    // Background and foreground: fixed pairs on dark, the theme's tone pairs otherwise
    // (live green, pre-production amber, sandbox blue, as the stripe colours them).
    static std::pair<QColor, QColor> colors(const J8Tokens &tokens, EnvTone tone, bool onDark);
    EnvTone tone() const { return m_tone; }
    QString label() const { return m_label; }
    // The label as drawn: whole, or nothing where it does not fit (the dot alone then, with the
    // label in the tooltip); never cut.
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont labelFont() const;
    bool labelFits() const;
    void updateToolTip();

    EnvTone m_tone;
    QString m_label;
    QString m_tooltip;
    bool m_onDark, m_compact;
};

// The pill of the saved connection's environment; nothing (no size) without a connection.
class EnvironmentChip final : public ThemedWidget
{
    Q_OBJECT
public:
    EnvironmentChip(bool onDark, bool shortLabel, bool compact, QWidget *parent = nullptr);
    // Follows the connection entry of the container.
    void watch(AppServices &services);
    void setEnvironment(std::optional<EtaEnvironment> environment);
    EnvironmentPill *pill() const { return m_pill; }

protected:
    void retranslate() override;

private:
    std::optional<EtaEnvironment> m_environment;
    bool m_shortLabel;
    EnvironmentPill *m_pill;
    Subscription m_subscription;
};

// A 3 px line across the window outside production: blue in testing, amber otherwise.
class EnvironmentStripe final : public QWidget
{
    Q_OBJECT
public:
    explicit EnvironmentStripe(QWidget *parent = nullptr);
    void watch(AppServices &services);
    void setEnvironment(std::optional<EtaEnvironment> environment);
    std::optional<QColor> color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<EtaEnvironment> m_environment;
    Subscription m_subscription;
};

} // namespace ravlo
