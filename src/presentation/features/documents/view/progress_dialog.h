#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace ravlo {

// The observable count of a long run; the progress dialog redraws on every change.
class ProgressCount : public QObject
{
    Q_OBJECT
public:
    int value() const;
    void add(int n = 1);
Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

// Modal progress dialog (Esc does not close it) shown while `task` runs; `onStop` empty
// means no Stop button. Returns when the task ends; a failure of the task is passed on.
QCoro::Task<> withProgress(QWidget *context, ProgressCount &progress, std::function<QString(int done)> message,
                           std::function<void()> onStop, std::function<QCoro::Task<>()> task, int total);

// The dialog itself: a ring (determinate from two items up) beside the message, and Stop.
class ProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    ProgressDialog(QWidget *parent, ProgressCount &progress, std::function<QString(int)> message,
                   std::function<void()> onStop, int total);

    QString text() const;
    QPushButton *stopButton() const { return m_stop; }
    bool determinate() const { return m_total >= 2; }
    // The dialog showing now, for tests and screenshots.
    static ProgressDialog *current();

    // Only the run closes it: Esc and the window's close do nothing.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    std::function<QString(int)> m_message;
    int m_total;
    int m_done = 0;
    QWidget *m_ring;
    QLabel *m_text;
    QPushButton *m_stop = nullptr;
    bool m_finishing = false;
    friend QCoro::Task<> withProgress(QWidget *, ProgressCount &, std::function<QString(int)>, std::function<void()>,
                                      std::function<QCoro::Task<>()>, int);
};

} // namespace ravlo
