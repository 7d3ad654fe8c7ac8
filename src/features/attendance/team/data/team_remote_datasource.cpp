/*
 * Serves the team lists and applies changes to them in memory, each after a pause of the
 * configured length. The public methods pass the shared state to static coroutines, which wait
 * first and only then read or write it, so a read answers the lists as they stand when its pause
 * ends. Overlapping calls finish by their delays, not by their order: with the defaults, a 150 ms
 * change started just after a 200 ms read already shows in that read. Nothing locks the state, so
 * the calls belong on one thread.
 */
#include "features/attendance/team/data/team_remote_datasource.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vxgo {

namespace {

// A precise timer: a coarse one may fire a little early.
QCoro::Task<> pause(std::chrono::milliseconds delay) {
    // The timer lives in this coroutine's frame, so it exists until the wait is over.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// The names carry accents, so the literals are read as UTF-8; as Latin-1, "é" would turn into two
// wrong characters.
AppUser user(const char* id, const char* displayName, const char* username, bool active, bool isSupervisor) {
    return AppUser{QString::fromUtf8(id), QString::fromUtf8(displayName), QString::fromUtf8(username), active,
                   isSupervisor};
}

}  // namespace

struct TeamRemoteDatasourceMock::State {
    Options options;
    QList<AppUser> users = startingUsers();
    QList<Crew> crews = startingCrews();
    int counter = kFirstId;  // shared by users and crews

    // Post-increment: at 100, a user gets "u100" and the counter moves to 101, so a crew created
    // next is "c101". The starting ids all lie below 100 and cannot collide.
    QString nextId(const char* prefix) { return QString::fromLatin1(prefix) + QString::number(counter++); }
};

TeamRemoteDatasourceMock::TeamRemoteDatasourceMock(Options options) : _state(std::make_shared<State>()) {
    _state->options = options;
}

QList<AppUser> TeamRemoteDatasourceMock::startingUsers() {
    return {
        user("u10", "Andrés Molina", "amolina", true, false),
        user("u11", "Lucía Herrera", "lherrera", true, true),
        user("u12", "Pablo Ortega", "portega", false, false),
        user("u13", "Sofía Navarro", "snavarro", true, true),
    };
}

// Crews hold supervisor names as text beside the ids, so the name given here has to match the
// display name of u11 in startingUsers().
QList<Crew> TeamRemoteDatasourceMock::startingCrews() {
    return {
        Crew{QStringLiteral("c1"), QStringLiteral("Cuadrilla Norte"), {QStringLiteral("u11")},
             {QStringLiteral("Lucía Herrera")}},
        Crew{QStringLiteral("c2"), QStringLiteral("Cuadrilla Sur"), {}, {}},
    };
}

QCoro::Task<QList<AppUser>> TeamRemoteDatasourceMock::_getUsers(std::shared_ptr<State> state) {
    auto waiting = pause(state->options.readDelay);
    co_await waiting;
    // A copy made here: QCoro 0.8 moves from an lvalue given to co_return,
    // which would empty the team.
    co_return QList<AppUser>(state->users);
}

QCoro::Task<QList<Crew>> TeamRemoteDatasourceMock::_getCrews(std::shared_ptr<State> state) {
    auto waiting = pause(state->options.readDelay);
    co_await waiting;
    co_return QList<Crew>(state->crews);  // a copy, as above
}

QCoro::Task<> TeamRemoteDatasourceMock::_createUser(std::shared_ptr<State> state, QString displayName,
                                                    QString username, bool isSupervisor) {
    auto waiting = pause(state->options.createDelay);
    co_await waiting;
    // The number is taken after the pause, so ids follow the order in which creations complete. A
    // new user starts active.
    state->users.append(AppUser{state->nextId("u"), displayName, username, true, isSupervisor});
}

QCoro::Task<> TeamRemoteDatasourceMock::_createCrew(std::shared_ptr<State> state, QString name) {
    auto waiting = pause(state->options.createDelay);
    co_await waiting;
    state->crews.append(Crew{state->nextId("c"), name, {}, {}});
}

QCoro::Task<> TeamRemoteDatasourceMock::_setUserActive(std::shared_ptr<State> state, QString userId, bool active) {
    auto waiting = pause(state->options.changeDelay);
    co_await waiting;
    for (auto& u : state->users) {
        if (u.id == userId) {
            u.active = active;
            break;
        }
    }
}

QCoro::Task<> TeamRemoteDatasourceMock::_assignSupervisors(std::shared_ptr<State> state, QString crewId,
                                                           QStringList supervisorIds) {
    auto waiting = pause(state->options.changeDelay);
    co_await waiting;
    for (auto& crew : state->crews) {
        if (crew.id != crewId) continue;
        QStringList names;
        // Walking the users instead of the ids fixes the order of the names: for {u13, u11} the
        // ids stay as given, while the names read Lucía Herrera, Sofía Navarro. An id given twice
        // still adds one name.
        for (const auto& u : state->users)
            if (supervisorIds.contains(u.id)) names.append(u.displayName);
        crew.supervisorIds = supervisorIds;
        crew.supervisorNames = names;
        break;
    }
}

// Passing `_state` by value puts a counted reference in the coroutine's frame, which then needs
// nothing from this object.
QCoro::Task<QList<AppUser>> TeamRemoteDatasourceMock::getUsers() { return _getUsers(_state); }

QCoro::Task<QList<Crew>> TeamRemoteDatasourceMock::getCrews() { return _getCrews(_state); }

QCoro::Task<> TeamRemoteDatasourceMock::createUser(QString displayName, QString username, bool isSupervisor) {
    return _createUser(_state, std::move(displayName), std::move(username), isSupervisor);
}

QCoro::Task<> TeamRemoteDatasourceMock::createCrew(QString name) { return _createCrew(_state, std::move(name)); }

QCoro::Task<> TeamRemoteDatasourceMock::setUserActive(QString userId, bool active) {
    return _setUserActive(_state, std::move(userId), active);
}

QCoro::Task<> TeamRemoteDatasourceMock::assignSupervisors(QString crewId, QStringList supervisorIds) {
    return _assignSupervisors(_state, std::move(crewId), std::move(supervisorIds));
}

}  // namespace vxgo
