#pragma once

#include "features/attendance/supervision/domain/active_attendance.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <chrono>
#include <memory>

namespace vxgo {

class Clock;

class SupervisorRemoteDatasource {
public:
    virtual ~SupervisorRemoteDatasource() = default;

    virtual QCoro::Task<QList<ActiveAttendance>> getRecords() = 0;
    virtual QCoro::Task<> closeRecord(QString recordId) = 0;
};

// The substitute's simulated delays.
struct SupervisorMockOptions {
    std::chrono::milliseconds readDelay{250};
    std::chrono::milliseconds closeDelay{150};
};

// The in-memory stand-in used in this system: three fixed open check-ins,
// of which those closed since it was made (that is, since sign-in) are
// left out. It never fails.
//
// Its coroutines keep what they need alive themselves, so the substitute
// may go away while one of them waits.
class SupervisorRemoteDatasourceMock : public SupervisorRemoteDatasource {
public:
    using Options = SupervisorMockOptions;

    // `clock` gives the moment the check-in times count back from; the
    // system clock when none is given.
    explicit SupervisorRemoteDatasourceMock(std::shared_ptr<const Clock> clock = nullptr, Options options = {});

    QCoro::Task<QList<ActiveAttendance>> getRecords() override;
    // Any id is accepted; closing one twice is harmless.
    QCoro::Task<> closeRecord(QString recordId) override;

    // The three records as read at `now`, closed or not.
    static QList<ActiveAttendance> fixture(const QDateTime& now);

private:
    struct State;
    static QCoro::Task<QList<ActiveAttendance>> _read(std::shared_ptr<State> state);
    static QCoro::Task<> _close(std::shared_ptr<State> state, QString recordId);

    std::shared_ptr<State> _state;
};

}  // namespace vxgo
