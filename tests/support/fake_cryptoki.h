#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <stdexcept>

namespace ravlo::test {

// The switches of the fake Cryptoki library (tests/support/fake_cryptoki.cc), reached through the
// test's own handle on it, which keeps the library mapped for the whole test program.
class FakeCryptoki
{
public:
    static constexpr long long certificateClass = 1; // CKO_CERTIFICATE
    static constexpr long long privateKeyClass = 3;  // CKO_PRIVATE_KEY

    explicit FakeCryptoki(const QString &path) : m_library(path)
    {
        // Never unmapped, even when the worker unloads it while this thread is still returning from
        // one of its functions (releaseSign wakes a worker that then disposes and unloads).
        m_library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!m_library.load())
            throw std::runtime_error("cannot load the fake Cryptoki library: " + m_library.errorString().toStdString());
        m_reset = resolve<void (*)()>("fake_cryptoki_reset");
        m_set = resolve<void (*)(const char *, long long)>("fake_cryptoki_set");
        m_setText = resolve<void (*)(const char *, const char *)>("fake_cryptoki_set_text");
        m_get = resolve<long long (*)(const char *)>("fake_cryptoki_get");
        m_addObject = resolve<void (*)(long long, const unsigned char *, size_t, const unsigned char *, size_t,
                                       const char *)>("fake_cryptoki_add_object");
        m_release = resolve<void (*)()>("fake_cryptoki_release_sign");
        m_reset();
    }

    QString path() const { return m_library.fileName(); }
    void reset() { m_reset(); }
    void set(const char *key, long long value) { m_set(key, value); }
    void setText(const char *key, const char *value) { m_setText(key, value); }
    long long get(const char *key) const { return m_get(key); }
    long long calls(const QByteArray &function) const { return m_get(QByteArray("calls:" + function).constData()); }
    void addObject(long long cls, const QByteArray &value, const QByteArray &id, const QByteArray &label = {})
    {
        m_addObject(cls, reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()),
                    reinterpret_cast<const unsigned char *>(id.constData()), size_t(id.size()), label.constData());
    }
    void releaseSign() { m_release(); }

private:
    template<typename F>
    F resolve(const char *name)
    {
        auto f = reinterpret_cast<F>(m_library.resolve(name));
        if (!f)
            throw std::runtime_error(std::string("fake Cryptoki library lacks ") + name);
        return f;
    }

    QLibrary m_library;
    void (*m_reset)() = nullptr;
    void (*m_set)(const char *, long long) = nullptr;
    void (*m_setText)(const char *, const char *) = nullptr;
    long long (*m_get)(const char *) = nullptr;
    void (*m_addObject)(long long, const unsigned char *, size_t, const unsigned char *, size_t,
                        const char *) = nullptr;
    void (*m_release)() = nullptr;
};

} // namespace ravlo::test
