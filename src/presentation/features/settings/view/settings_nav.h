#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/settings/settings_section.h"
#include "presentation/theme/icon_subject.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ravlo {

class AppServices;

// The icon of a section in the list and its header.
IconSubject sectionIcon(SettingsSection section);

// One row of the list: icon, title (and in compact width the subtitle and a chevron), and a
// trailing value where the section has one.
class SettingsNavItem final : public QAbstractButton
{
    Q_OBJECT
public:
    SettingsNavItem(SettingsSection section, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setState(bool chosen, bool compact, std::optional<QString> trailing);
    bool chosen() const { return m_chosen; }
    bool compact() const { return m_compact; }
    std::optional<QString> trailing() const { return m_trailing; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont smallFont() const;

    SettingsSection m_section;
    bool m_chosen = false;
    bool m_compact = false;
    std::optional<QString> m_trailing;
};

// The list pane: the title, then the groups with their visible sections in the groups' order.
class SettingsNav final : public ThemedWidget
{
    Q_OBJECT
public:
    SettingsNav(AppServices &services, std::function<void(SettingsSection)> choose, QWidget *parent = nullptr);

    void setSections(const QList<SettingsSection> &visible, std::optional<SettingsSection> chosen);
    QList<SettingsNavItem *> items() const { return m_items; }
    SettingsNavItem *item(SettingsSection section) const;
    QStringList headings() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void rebuild();
    void refreshItems();
    std::optional<QString> trailingOf(SettingsSection section) const;

    AppServices &m_services;
    std::function<void(SettingsSection)> m_choose;
    QList<SettingsSection> m_visible;
    std::optional<SettingsSection> m_chosen;
    bool m_compact = false;
    QWidget *m_content;
    QLabel *m_title;
    QVBoxLayout *m_list;
    QList<QLabel *> m_headings;
    QList<SettingsNavItem *> m_items;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
