#pragma once

#include "core/utils/date_time.h"

namespace ravlo {

// Where every "now" comes from, so that tests can pin the time.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current time in the local time zone.
    virtual DateTime now() const = 0;
    DateTime nowUtc() const { return now().toUtc(); }

    // The process-wide system clock.
    static const Clock &system();
};

class SystemClock final : public Clock
{
public:
    DateTime now() const override;
};

// A clock whose time is set by hand and moves only when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(DateTime start = DateTime::utc(2024, 1, 31, 9, 5, 0)) : m_now(start) {}
    DateTime now() const override { return m_now.toLocal(); }
    void set(DateTime t) { m_now = t; }
    void advance(std::chrono::microseconds d) { m_now = m_now.add(d); }

private:
    DateTime m_now;
};

} // namespace ravlo
