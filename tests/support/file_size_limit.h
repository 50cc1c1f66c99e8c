#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <cstdint>

namespace ravlo::test {

// For its lifetime this process writes no file past `bytes`, as a file system whose files cannot
// be larger would stop it: a write reaching the limit is cut short, the next one fails ("File too
// large"), and the signal that would end the process is ignored. No root needed. It holds for
// every thread, so keep it around the write under test only. (A full disk: DiskRoom.)
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes)
    {
#ifdef Q_OS_UNIX
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit small = m_previous;
        small.rlim_cur = rlim_t(bytes);
        m_active = small.rlim_cur <= small.rlim_max && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_UNIX
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
#endif
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False where the platform has no such limit or refused it; a test then skips.
    bool active() const { return m_active; }

private:
    bool m_active = false;
#ifdef Q_OS_UNIX
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
#endif
};

} // namespace ravlo::test
