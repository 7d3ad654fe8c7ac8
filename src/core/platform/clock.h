#pragma once

#include <QDateTime>

namespace vxgo {

// Wherever time matters it is asked of a Clock, so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;  // local time
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start) : _now(std::move(start)) {}
    QDateTime now() const override { return _now; }
    void set(QDateTime t) { _now = std::move(t); }
    void advance(qint64 ms) { _now = _now.addMSecs(ms); }

private:
    QDateTime _now;
};

}  // namespace vxgo
