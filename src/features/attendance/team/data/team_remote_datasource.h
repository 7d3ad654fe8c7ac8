#pragma once

#include "features/attendance/team/domain/team_member.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace vxgo {

class TeamRemoteDatasource {
public:
    virtual ~TeamRemoteDatasource() = default;

    virtual QCoro::Task<QList<AppUser>> getUsers() = 0;
    virtual QCoro::Task<QList<Crew>> getCrews() = 0;
    virtual QCoro::Task<> createUser(QString displayName, QString username, bool isSupervisor) = 0;
    virtual QCoro::Task<> createCrew(QString name) = 0;
    virtual QCoro::Task<> setUserActive(QString userId, bool active) = 0;
    virtual QCoro::Task<> assignSupervisors(QString crewId, QStringList supervisorIds) = 0;
};

// The substitute's simulated delays.
struct TeamMockOptions {
    std::chrono::milliseconds readDelay{200};
    std::chrono::milliseconds createDelay{200};
    std::chrono::milliseconds changeDelay{150};
};

// The in-memory stand-in used in this system: a fixed starting team to
// which every change is applied after a short delay. Nothing is sent or
// stored, so changes last as long as the substitute. It never fails, and
// identifiers that match nothing are ignored.
//
// Users and crews take their numbers from one counter, starting at 100: the
// first creation of either kind gets 100, the next 101, whatever its kind.
//
// Its coroutines keep the lists alive themselves, so the substitute may go
// away while one of them waits.
class TeamRemoteDatasourceMock : public TeamRemoteDatasource {
public:
    static constexpr int kFirstId = 100;

    using Options = TeamMockOptions;

    explicit TeamRemoteDatasourceMock(Options options = {});

    QCoro::Task<QList<AppUser>> getUsers() override;
    QCoro::Task<QList<Crew>> getCrews() override;
    // Nothing is validated: a repeated user name is accepted.
    QCoro::Task<> createUser(QString displayName, QString username, bool isSupervisor) override;
    QCoro::Task<> createCrew(QString name) override;
    QCoro::Task<> setUserActive(QString userId, bool active) override;
    // The ids are kept as given, in their order; the names shown follow the
    // user list's order, and ids that match no user add no name.
    QCoro::Task<> assignSupervisors(QString crewId, QStringList supervisorIds) override;

    static QList<AppUser> startingUsers();
    static QList<Crew> startingCrews();

private:
    struct State;
    static QCoro::Task<QList<AppUser>> _getUsers(std::shared_ptr<State> state);
    static QCoro::Task<QList<Crew>> _getCrews(std::shared_ptr<State> state);
    static QCoro::Task<> _createUser(std::shared_ptr<State> state, QString displayName, QString username,
                                     bool isSupervisor);
    static QCoro::Task<> _createCrew(std::shared_ptr<State> state, QString name);
    static QCoro::Task<> _setUserActive(std::shared_ptr<State> state, QString userId, bool active);
    static QCoro::Task<> _assignSupervisors(std::shared_ptr<State> state, QString crewId, QStringList supervisorIds);

    std::shared_ptr<State> _state;
};

}  // namespace vxgo
