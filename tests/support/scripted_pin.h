#pragma once

#include "data/signing/pin_access.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo::test {

// Remembered PINs in a map, recording what was written and removed.
class InMemoryPinStore final : public PinStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        reads.append(name);
        const auto it = pins.constFind(name);
        co_return it == pins.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString name, QString pin) override
    {
        pins.insert(name, pin);
        co_return;
    }
    QCoro::Task<> remove(QString name) override
    {
        removed.append(name);
        pins.remove(name);
        co_return;
    }

    QHash<QString, QString> pins;
    QList<QString> reads;
    QList<QString> removed;
};

// A PIN prompt that gives the answers queued by the test, in order, and records every question;
// with no answer left it cancels.
class ScriptedPinPrompt
{
public:
    struct Script
    {
        QList<std::optional<PinEntry>> answers;
        QList<PinRequest> requests;
    };

    void answer(std::optional<PinEntry> entry) { m_script->answers.append(std::move(entry)); }
    const QList<PinRequest> &requests() const { return m_script->requests; }

    PinPrompt prompt() const
    {
        auto script = m_script;
        return [script](PinRequest request) { return ask(script, std::move(request)); };
    }

private:
    static QCoro::Task<std::optional<PinEntry>> ask(std::shared_ptr<Script> script, PinRequest request)
    {
        script->requests.append(request);
        if (script->answers.isEmpty())
            co_return std::nullopt;
        co_return script->answers.takeFirst();
    }

    std::shared_ptr<Script> m_script = std::make_shared<Script>();
};

} // namespace ravlo::test
