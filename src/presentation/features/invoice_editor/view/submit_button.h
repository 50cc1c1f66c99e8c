#pragma once

#include "domain/entities/cloud_signing.h"
#include "presentation/widgets/themed_widget.h"

#include <QPushButton>
#include <QTimer>

#include <optional>

class QLabel;

namespace ravlo {

// The editor's submit button: "Submit to ETA" (or "Submit" when short) with a send icon; while
// submitting, the progress of the remote signer (or "Submitting…") beside a small spinner.
class SubmitButton final : public QPushButton
{
    Q_OBJECT
public:
    enum class Size { big, normal };
    SubmitButton(Size size, bool shortLabel, QWidget *parent = nullptr);

    void setState(bool enabled, bool submitting, const std::optional<CloudSigningProgress> &progress);
    void setShortLabel(bool shortLabel);
    // The label while submitting.
    static QString progressText(const std::optional<CloudSigningProgress> &progress);

protected:
    bool event(QEvent *event) override;

private:
    void refresh();

    Size m_size;
    bool m_short;
    bool m_submitting = false;
    std::optional<CloudSigningProgress> m_progress;
    QTimer m_spin;
    int m_angle = 0;
};

// The line under the large submit button: how many problems to fix, then "Ctrl Enter".
class SubmitHint final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SubmitHint(QWidget *parent = nullptr);
    void setProblems(int count);
    QString text() const;

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    int m_count = 0;
    QLabel *m_text;
    QLabel *m_keys;
};

} // namespace ravlo
