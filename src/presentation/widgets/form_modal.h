#pragma once

#include "presentation/widgets/themed_widget.h"

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace ravlo {

class KeyHint;

// An overlay over the bottom of a window: a dimming barrier that closes it when tapped, and a
// panel holding the content. Esc closes it too. Emits closed() once, also when it is destroyed
// without being closed.
class BottomSheet final : public ThemedWidget
{
    Q_OBJECT
public:
    BottomSheet(QWidget *window, QWidget *content, bool dragHandle);
    ~BottomSheet() override;

    void open();
    // Closes and deletes it later.
    void dismiss();
    // Asked before the barrier, Esc or a swipe down closes the sheet; false keeps it open.
    void setDismissGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    QWidget *panel() const { return m_panel; }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    void finish();
    void requestDismiss();

    QPointer<QWidget> m_window;
    QWidget *m_panel;
    QPointer<QWidget> m_previousFocus;
    std::function<bool()> m_guard;
    std::optional<int> m_dragStart; // the pointer's height when a drag of the handle began
    int m_dragOffset = 0;
    bool m_finished = false;
};

// The dialog every modal of the application opens in: window-modal over the main window,
// opened with open() and never exec(). Emits closed() once, when it finishes or is destroyed.
class ModalDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ModalDialog(QWidget *window);
    ~ModalDialog() override;
    // Asked before Esc or the window's close button rejects the dialog; false keeps it open.
    void setRejectGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

Q_SIGNALS:
    void closed();

private:
    void finish();
    void fitHeight();
    std::function<bool()> m_guard;
    bool m_finished = false;
};

// The small chip of a modal's header: an optional colour dot and one line of label.
class ModalChip final : public ThemedWidget
{
    Q_OBJECT
public:
    ModalChip(QString label, std::optional<QColor> dotColor = std::nullopt, bool mono = false, bool outlined = false,
              QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    std::optional<QColor> m_dot;
    bool m_mono, m_outlined;
};

// The frame of a small editor: title (with an optional header under it), scrolling body and an
// action row. Enter anywhere inside runs the primary action, except inside a code picker; Esc
// and the close button ask to close it.
class FormModal final : public ThemedWidget
{
    Q_OBJECT
public:
    FormModal(QString title, QWidget *body, QString primaryLabel, std::function<void()> onPrimary,
              QWidget *header = nullptr, QWidget *secondary = nullptr, int maxWidth = 560, QWidget *parent = nullptr);
    ~FormModal() override;

    // The sheet form (a compact window) or the dialog form; set by showFormModal before it shows.
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    int maxWidth() const { return m_maxWidth; }
    void setOnPrimary(std::function<void()> onPrimary);
    // The sheet or dialog it is shown in, once shown.
    QWidget *host() const { return m_host; }
    void setHost(QWidget *host) { m_host = host; }

    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }

    // The modal around a widget of its body, or none.
    static FormModal *enclosing(QWidget *inside);
    // A veto placed by the body: asked before any way of closing but the content's own result;
    // false keeps the modal open.
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }
    bool mayClose() const { return !m_closeGuard || m_closeGuard(); }
    // The close button, Cancel and Esc come here: closeRequested() unless the body vetoes.
    void requestClose();

Q_SIGNALS:
    // A close the body allowed.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void arrange();

    std::function<void()> m_onPrimary;
    std::function<bool()> m_closeGuard;
    int m_maxWidth;
    bool m_compact = false;
    QPointer<QWidget> m_host;
    QLabel *m_title;
    QToolButton *m_close;
    QScrollArea *m_scroll;
    QWidget *m_secondary;
    QHBoxLayout *m_actions;
    QPushButton *m_cancel;
    QPushButton *m_primary;
    KeyHint *m_enterHint;
};

// Shows the modal as a bottom sheet over the window below 600 px of window width, as a dialog
// otherwise, and completes when it closes.
QCoro::Task<> runFormModal(QWidget *context, FormModal *modal);
// Closes a shown modal (its sheet or dialog).
void closeFormModal(FormModal *modal);

// The modal built by `builder`, which receives the function that closes it with a value; none
// when it is closed any other way.
template<typename T>
QCoro::Task<std::optional<T>> showFormModal(QWidget *context, std::function<FormModal *(std::function<void(T)>)> builder)
{
    auto result = std::make_shared<std::optional<T>>();
    auto modal = std::make_shared<QPointer<FormModal>>();
    FormModal *made = builder([result, modal](T value) {
        if (!*modal || result->has_value())
            return;
        *result = std::move(value);
        closeFormModal(*modal);
    });
    *modal = made;
    auto running = runFormModal(context, made);
    co_await running;
    co_return std::optional<T>(*result);
}

} // namespace ravlo
