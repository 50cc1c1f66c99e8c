#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoices/send_bar_texts.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ravlo {

class AppServices;
class KeyHint;

// Signs and sends the selected ready drafts: ends selection mode, starts the run and opens its
// panel. Nothing while a run goes on or with no selected ready draft.
QCoro::Task<> signAndSendSelected(QWidget *context, AppServices &services);
// Deletes the selected drafts after confirmation, one after another; drafts being sent stay.
QCoro::Task<> deleteSelectedDrafts(QWidget *context, AppServices &services);

// Above the rows in selection mode (from 720 px): select all ready, the note, delete.
class DraftSelectionHeader final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DraftSelectionHeader(AppServices &services, QWidget *parent = nullptr);
    void setCounts(int readyCount, int selectedReady, int selected);

    QCheckBox *selectAllBox() const { return m_box; }
    QPushButton *deleteButton() const { return m_delete; }
    // Selects every ready draft, or empties the selection when all are ticked.
    void toggleAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppServices &m_services;
    int m_ready = 0, m_selectedReady = 0, m_selected = 0;
    QWidget *m_area;
    QCheckBox *m_box;
    QLabel *m_label;
    QLabel *m_note;
    QPushButton *m_delete;
};

// Below the rows in selection mode: what sending the selection will do, and the send button.
class DraftSendBar final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DraftSendBar(AppServices &services, QWidget *parent = nullptr);
    // The selected ready drafts in list order.
    void setSelected(QList<DraftSummary> selected);

    const SendBarTexts &texts() const { return m_texts; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *clearButton() const { return m_clear; }
    QString signerLine() const;
    // The signer dot's colour; none when no dot shows.
    std::optional<QColor> dotColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void refresh();

    AppServices &m_services;
    QList<DraftSummary> m_selected;
    SendBarTexts m_texts;
    std::vector<Subscription> m_subscriptions;
    bool m_compact = false;
    std::optional<bool> m_arranged;
    std::optional<QColor> m_dot;
    QString m_signerOnline;
    QLabel *m_summary;
    QLabel *m_signing;
    QLabel *m_online;
    QWidget *m_dotWidget;
    QPushButton *m_clear;
    QPushButton *m_send;
    KeyHint *m_keyHint;
};

// While a hidden run goes on: a spinner, what it does and "Show".
class DraftRunningBar final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DraftRunningBar(AppServices &services, QWidget *parent = nullptr);
    void setCount(int count);
    QString text() const;
    QPushButton *showButton() const { return m_show; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    AppServices &m_services;
    int m_count = 0;
    int m_angle = 0;
    QLabel *m_text;
    QPushButton *m_show;
};

} // namespace ravlo
