#pragma once

#include "presentation/app/container/async_value.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

// A 32 px spinning ring centred in the space, with 24 px around it.
class LoadingView final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LoadingView(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

// Icon, title, optional message and optional action, centred and at most 420 px wide.
// The centred column of the empty and gate views: an icon, a title and an optional message, in a
// column at most `maxWidth` wide; callers add what follows to `layout`.
struct MessageColumn
{
    QWidget *column;
    QVBoxLayout *layout;
    QLabel *icon;
    QLabel *title;
    QLabel *message; // hidden when there is none
};
MessageColumn makeMessageColumn(QWidget *parent, int maxWidth, const QString &title,
                                const std::optional<QString> &message);

// Adds a column of wrapped texts centred across `layout`'s width. Added with an alignment flag, the
// column would get the height its texts need at the full width and then be placed narrower, which
// cuts off a wrapped line.
void addCentredColumn(QBoxLayout *layout, QWidget *column);

class EmptyView final : public ThemedWidget
{
    Q_OBJECT
public:
    EmptyView(IconSubject icon, QString title, std::optional<QString> message = std::nullopt,
              QWidget *action = nullptr, QWidget *parent = nullptr);
    QString title() const;
    QString message() const;
    // New texts after a language switch; the message only where the view was built with one.
    void setTexts(const QString &title, const std::optional<QString> &message = std::nullopt);

protected:
    void refreshTheme() override;

private:
    IconSubject m_icon;
    QLabel *m_iconLabel;
    QLabel *m_title;
    QLabel *m_message;
};

// A failure in words, its reference when it carries one, and an optional Retry.
class ErrorView final : public ThemedWidget
{
    Q_OBJECT
public:
    ErrorView(std::exception_ptr error, std::function<void()> retry = {}, bool inlineForm = false,
              QWidget *parent = nullptr);
    QString sentence() const;
    // Empty when the failure carries no correlation id.
    QString reference() const;
    QPushButton *retryButton() const { return m_retry; }

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    std::exception_ptr m_error;
    bool m_inline;
    QLabel *m_icon = nullptr;
    QLabel *m_sentence;
    QLabel *m_reference;
    QPushButton *m_retry = nullptr;
};

// What a screen says above a value it still shows after its refresh failed (the identity service
// refused the credentials, say): that the data is from before, and why.
QString staleDataSentence(const AppLocalizations &l10n, const std::exception_ptr &error);

// Shows the content for a value (a thin bar across its top while reloading), the full error view
// for an error without value, the loading view on the first load; or the empty view when the
// value passes the emptiness test and one is given.
class AsyncValueView final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Showing { loading, error, content, empty };

    AsyncValueView(QWidget *content, std::function<void()> retry = {}, QWidget *emptyView = nullptr,
                   QWidget *parent = nullptr);

    // The state of an entry; isEmpty is the emptiness test's answer for its value.
    template<typename T>
    void setState(const AsyncValue<T> &state, const std::function<bool(const T &)> &isEmpty = {})
    {
        setShape(state.hasValue(), state.error, state.isLoading(),
                 state.hasValue() && isEmpty && isEmpty(*state.value));
    }
    void setShape(bool hasValue, std::exception_ptr error, bool loading, bool valueIsEmpty);

    Showing showing() const { return m_showing; }
    bool reloadBarShown() const;

private:
    void showOnly(QWidget *widget);

    std::function<void()> m_retry;
    QWidget *m_content;
    QWidget *m_empty;
    QWidget *m_contentArea;
    QProgressBar *m_bar;
    QPointer<QWidget> m_loading;
    QPointer<ErrorView> m_errorView;
    QVBoxLayout *m_layout;
    Showing m_showing = Showing::loading;
};

} // namespace ravlo
