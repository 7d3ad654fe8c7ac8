#pragma once

// The event loop's longest stall: the longest gap between two ticks of a
// 1 ms timer, from start() to stopMs() (the gap still open at the stop
// included). Shared by the benchmarks that watch the window's thread.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vxgo::bench {

class StallProbe {
public:
    StallProbe() {
        _tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start() {
        _longest = 0;
        _clock.start();
        _last = 0;
        _tick.start(1);
    }
    double stopMs() {
        _tick.stop();
        _longest = std::max(_longest, _clock.nsecsElapsed() - _last);
        return _longest / 1e6;
    }

private:
    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0, _longest = 0;
};

}  // namespace vxgo::bench
