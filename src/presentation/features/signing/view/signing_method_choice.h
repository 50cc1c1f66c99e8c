#pragma once

#include "domain/entities/cloud_signing.h"
#include "domain/entities/signing_method.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QRadioButton>

#include <optional>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class InfoBanner;

// One option of the choice (a radio option for assistive technology): a single focusable surface with a radio mark, title, description, an
// optional trailing button and an optional block below, indented to the title.
class MethodCard final : public QRadioButton
{
    Q_OBJECT
public:
    MethodCard(QWidget *trailing, QWidget *below, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &description);
    QString title() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void refreshTheme();

    QLabel *m_title;
    QLabel *m_description;
    QVBoxLayout *m_layout;
};

// The company's primary signer station in three cells: side by side from 560 px of its own width,
// one under the other below.
class Signers final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Signers(QWidget *parent = nullptr);

    void setStatus(std::optional<CloudSigningStatus> status);
    bool sideBySide() const { return m_sideBySide; }
    // The texts of the cells, or the one line without a primary station.
    QStringList texts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void rebuild();
    void arrange();

    std::optional<CloudSigningStatus> m_status;
    bool m_sideBySide = false;
    QGridLayout *m_grid;
    QLabel *m_none;
    QList<QWidget *> m_cells;
};

// How version 1.0 invoices are signed: the company's remote signer or this computer's token. The
// choice holds no state: it follows the saved method and the signer status.
class SigningMethodChoice final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SigningMethodChoice(AppServices &services, QWidget *parent = nullptr);

    MethodCard *remoteCard() const { return m_remote; }
    MethodCard *tokenCard() const { return m_token; }
    QPushButton *setUpButton() const { return m_setUp; }
    Signers *signers() const { return m_signers; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();
    void choose(SigningMethod method);

    AppServices &m_services;
    QLabel *m_heading;
    MethodCard *m_remote;
    MethodCard *m_token;
    QPushButton *m_setUp;
    Signers *m_signers;
    InfoBanner *m_banner = nullptr;
    QVBoxLayout *m_layout;
    QButtonGroup *m_group;
    Subscription m_active, m_account, m_signersWatch, m_known;
};

} // namespace ravlo
