#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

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

} // namespace ravlo
