#pragma once

#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <vector>

class QLabel;
class QPushButton;

namespace ravlo {

class AppServices;
class InfoBanner;
class SectionCard;

// The settings section where data moves in and out as CSV: a note on the files, then one card per
// kind with its import, export and template buttons. Each button starts its flow and does not wait
// for it. The item codes card shows only while the connection has complete credentials.
class TransferPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TransferPage(AppServices &services, QWidget *parent = nullptr);

    QList<SectionCard *> cards() const { return m_cards; }
    SectionCard *codesCard() const { return m_cards.value(3); }
    // A card's buttons, in order.
    QList<QPushButton *> buttons(int card) const;

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    struct Card;
    void build();

    AppServices &m_services;
    InfoBanner *m_banner = nullptr;
    QList<SectionCard *> m_cards;
    QList<QLabel *> m_descriptions;
    QList<QList<QPushButton *>> m_buttons;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
