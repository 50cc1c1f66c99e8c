#pragma once

#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ravlo {

// A page over the whole main window: a title bar (back arrow, title, actions at the end) above its
// body. It leaves by its back arrow or Esc (unless the back guard refuses) or by `finish`; it then
// emits closed() once and deletes itself later.
class FullWindowPage final : public ThemedWidget
{
    Q_OBJECT
public:
    // Placed over the window of `context`.
    FullWindowPage(QWidget *context, QWidget *body);
    ~FullWindowPage() override;

    void setTitle(const QString &title);
    QString title() const;
    // The actions at the end of the title bar, in order; the ones before are deleted.
    void setActions(const QList<QWidget *> &actions);
    // Asked before the back arrow or Esc leaves; false keeps the page.
    void setBackGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    // A close button ("Close") in place of the back arrow.
    void setCloseLook(bool on);

    void open();
    // The back arrow's and Esc's way out.
    void requestBack();
    void finish();
    bool finished() const { return m_finished; }
    QToolButton *backButton() const { return m_back; }
    QWidget *body() const { return m_body; }

    // The open page above a widget's window, if any (the last opened).
    static FullWindowPage *top(const QWidget *inside);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_previousFocus;
    QWidget *m_bar;
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_actions;
    QWidget *m_body;
    QString m_titleText;
    std::function<bool()> m_guard;
    bool m_finished = false;
    bool m_closeLook = false;
};

// Completes when the page has closed (at once when it is gone).
QCoro::Task<> untilClosed(QPointer<FullWindowPage> page);

} // namespace ravlo
