// Team management: the substitute's starting team and its changes, the
// dialogs' rules, and the state machine over the real repository.

#include "core/error/app_exception.h"
#include "features/attendance/team/data/team_remote_datasource.h"
#include "features/attendance/team/data/team_repository_impl.h"
#include "features/attendance/team/domain/team_rules.h"
#include "features/attendance/team/presentation/team_bloc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

// Readable failures.
namespace vxgo {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of the
// type. The user u11 prints as "u11 Lucía Herrera @lherrera active supervisor".
void PrintTo(const AppUser& u, std::ostream* os) {
    *os << u.id.toStdString() << " " << u.displayName.toStdString() << " @" << u.username.toStdString()
        << (u.active ? " active" : " inactive") << (u.isSupervisor ? " supervisor" : "");
}
// Ids and names get separate brackets because they can differ in number and order. The first
// starting crew prints as "c1 Cuadrilla Norte [u11] [Lucía Herrera]".
void PrintTo(const Crew& c, std::ostream* os) {
    *os << c.id.toStdString() << " " << c.name.toStdString() << " [" << c.supervisorIds.join(u',').toStdString()
        << "] [" << c.supervisorNames.join(u',').toStdString() << "]";
}
}  // namespace vxgo

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

const TeamRemoteDatasourceMock::Options kFast{1ms, 1ms, 1ms};

// Keeps the list's order, so comparing the result checks the order as well as the members.
QStringList idsOf(const QList<AppUser>& users) {
    QStringList ids;
    for (const auto& u : users) ids.append(u.id);
    return ids;
}

// The pointer leads into the list that was passed in, so that list must outlive it. Unknown ids
// give null.
const Crew* crew(const QList<Crew>& crews, const char* id) {
    for (const auto& c : crews)
        if (c.id == QLatin1String(id)) return &c;
    return nullptr;
}

}  // namespace

TEST(TeamSubstitute, StartingTeam) {
    TeamRemoteDatasourceMock remote(kFast);
    const auto users = run(remote.getUsers());
    ASSERT_EQ(users.size(), 4);
    // Other tests rely on these positions: index 1 is u11, index 2 the inactive u12, index 3 u13.
    EXPECT_EQ(users[0], (AppUser{"u10", "Andrés Molina", "amolina", true, false}));
    EXPECT_EQ(users[1], (AppUser{"u11", "Lucía Herrera", "lherrera", true, true}));
    EXPECT_EQ(users[2], (AppUser{"u12", "Pablo Ortega", "portega", false, false}));
    EXPECT_EQ(users[3], (AppUser{"u13", "Sofía Navarro", "snavarro", true, true}));
    EXPECT_EQ(run(remote.getCrews()),
              (QList<Crew>{Crew{"c1", "Cuadrilla Norte", {"u11"}, {"Lucía Herrera"}}, Crew{"c2", "Cuadrilla Sur", {}, {}}}));
}

TEST(TeamSubstitute, UsersAndCrewsShareOneCounter) {
    TeamRemoteDatasourceMock remote(kFast);
    run(remote.createUser(QStringLiteral("Nueva Persona"), QStringLiteral("amolina"), false));  // a repeated name is accepted
    run(remote.createCrew(QStringLiteral("Cuadrilla Este")));
    run(remote.createUser(QStringLiteral("Otra"), QStringLiteral("otra"), true));
    const auto users = run(remote.getUsers());
    // The crew created between the two users took 101, so the users get u100 and u102.
    EXPECT_EQ(idsOf(users), (QStringList{"u10", "u11", "u12", "u13", "u100", "u102"}));
    EXPECT_EQ(users[4], (AppUser{"u100", "Nueva Persona", "amolina", true, false}));
    EXPECT_TRUE(users[5].active);
    EXPECT_TRUE(users[5].isSupervisor);
    EXPECT_EQ(run(remote.getCrews()).last(), (Crew{"c101", "Cuadrilla Este", {}, {}}));
}

TEST(TeamSubstitute, ChangesInPlaceAndUnknownIdsIgnored) {
    TeamRemoteDatasourceMock remote(kFast);
    run(remote.setUserActive(QStringLiteral("u12"), true));
    run(remote.setUserActive(QStringLiteral("u99"), false));
    auto users = run(remote.getUsers());
    // An unknown id neither adds a user nor moves one, and a changed user keeps its place.
    EXPECT_EQ(idsOf(users), (QStringList{"u10", "u11", "u12", "u13"}));
    EXPECT_TRUE(users[2].active);

    // Ids kept as given; names in the user list's order; unknown ids name nobody.
    run(remote.assignSupervisors(QStringLiteral("c2"), {"u13", "u404", "u11"}));
    run(remote.assignSupervisors(QStringLiteral("c9"), {"u10"}));
    const auto crews = run(remote.getCrews());
    ASSERT_EQ(crews.size(), 2);
    // Three ids but two names: u404 matches no user, and Lucía Herrera (u11) comes before Sofía
    // Navarro (u13) although her id was given last.
    EXPECT_EQ(*crew(crews, "c2"), (Crew{"c2", "Cuadrilla Sur", {"u13", "u404", "u11"}, {"Lucía Herrera", "Sofía Navarro"}}));
    EXPECT_EQ(*crew(crews, "c1"), TeamRemoteDatasourceMock::startingCrews()[0]);
}

TEST(TeamRules, CandidatesAreActiveSupervisorsInListOrder) {
    auto users = TeamRemoteDatasourceMock::startingUsers();
    EXPECT_EQ(idsOf(supervisorCandidates(users)), (QStringList{"u11", "u13"}));
    users[1].active = false;                                                 // u11 deactivated
    users.append(AppUser{"u100", "Nueva", "nueva", true, true});             // created as supervisor
    users.append(AppUser{"u101", "Inactiva", "inactiva", false, true});
    // u11 drops out as inactive and u101 never qualifies for the same reason, while u100 comes
    // last because it was appended after u13.
    EXPECT_EQ(idsOf(supervisorCandidates(users)), (QStringList{"u13", "u100"}));
}

TEST(TeamRules, TheAssignSelectionKeepsCurrentSupervisorsWhoAreNoLongerCandidates) {
    // u11 leads c1 but is no longer a candidate: it is not offered, so saving keeps it.
    SupervisorSelection unchanged({"u11"});
    EXPECT_EQ(unchanged.ids(), QStringList{"u11"});

    // Starting ids first in their order, then added ones in the order ticked.
    SupervisorSelection selection({"u11", "u13"});
    selection.setSelected(QStringLiteral("u102"), true);
    selection.setSelected(QStringLiteral("u100"), true);
    selection.setSelected(QStringLiteral("u100"), true);  // ticked twice: once
    // u13 was a starting id, so unticking must work for those as well as for added ones.
    selection.setSelected(QStringLiteral("u13"), false);
    EXPECT_FALSE(selection.isSelected(QStringLiteral("u13")));
    EXPECT_TRUE(selection.isSelected(QStringLiteral("u102")));
    // From u11, u13 the list grows by u102 and then u100, the repeated tick changes nothing, and
    // removing u13 leaves the others in their order.
    EXPECT_EQ(selection.ids(), (QStringList{"u11", "u102", "u100"}));

    // No candidates at all: "Guardar" answers the current ids.
    EXPECT_EQ(SupervisorSelection({"u11", "u13"}).ids(), (QStringList{"u11", "u13"}));
}

TEST(TeamRules, RowTextsAndDialogInput) {
    const auto crews = TeamRemoteDatasourceMock::startingCrews();
    EXPECT_EQ(crewSupervisorsLine(crews[0]), QStringLiteral("Supervisores: Lucía Herrera"));
    EXPECT_EQ(crewSupervisorsLine(crews[1]), QStringLiteral("Supervisores: Sin supervisores"));
    // Built by hand because no starting crew has two supervisors, which are needed to see the
    // separator.
    EXPECT_EQ(crewSupervisorsLine(Crew{"c3", "X", {"u11", "u13"}, {"Lucía Herrera", "Sofía Navarro"}}),
              QStringLiteral("Supervisores: Lucía Herrera, Sofía Navarro"));

    const auto users = TeamRemoteDatasourceMock::startingUsers();
    EXPECT_EQ(userStatusLine(users[0]), QStringLiteral("@amolina · Activo"));
    EXPECT_EQ(userStatusLine(users[2]), QStringLiteral("@portega · Inactivo"));

    // The first character is put in upper case, an empty name gives a question mark, and a leading
    // space is not skipped. In the last case the first character takes four bytes in UTF-8 and so
    // two UTF-16 units, so taking a single QChar would cut it in half.
    const struct {
        QString name;
        const char* initial;
    } initials[] = {{"andrés", "A"}, {"Ñandú", "Ñ"}, {"", "?"}, {" x", " "}, {QString::fromUtf8("\xF0\x9D\x90\x80z"), "\xF0\x9D\x90\x80"}};
    for (const auto& c : initials) EXPECT_EQ(avatarInitial(c.name), QString::fromUtf8(c.initial)) << c.name.toStdString();

    EXPECT_EQ(newUserInput(QStringLiteral("  Ana Pérez "), QStringLiteral(" aperez"), true),
              (NewUserInput{"Ana Pérez", "aperez", true}));
    // A blank name or a blank user name rejects the whole input. The next case shows that a tab is
    // blank too.
    EXPECT_EQ(newUserInput(QStringLiteral("   "), QStringLiteral("aperez"), false), std::nullopt);
    EXPECT_EQ(newUserInput(QStringLiteral("Ana"), QStringLiteral("\t"), false), std::nullopt);
    EXPECT_EQ(newCrewName(QStringLiteral("  Cuadrilla Este ")), std::optional(QStringLiteral("Cuadrilla Este")));
    EXPECT_EQ(newCrewName(QStringLiteral("  ")), std::nullopt);
}

namespace {

// Runs the real bloc, use cases and repository over a replaceable datasource and records each
// state the bloc reports. send() covers one event from start to finish; tests with overlapping
// events call add() themselves and wait.
class TeamBlocTest : public ::testing::Test {
protected:
    void SetUp() override { makeBloc(std::make_shared<TeamRemoteDatasourceMock>(kFast)); }

    void TearDown() override {
        // The test that drops its bloc leaves a null pointer here. Otherwise running handlers
        // finish before the close, so none goes on into the next test.
        if (bloc) {
            EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
            bloc->close();
        }
    }

    // Tests call this again to swap the datasource, which also replaces the bloc made in SetUp(),
    // so the new one begins in TeamInitial.
    void makeBloc(std::shared_ptr<TeamRemoteDatasource> remote) {
        bloc = Bloc<TeamEvent, TeamState>::create<TeamBloc>(
            std::make_shared<TeamUseCases>(std::make_shared<TeamRepositoryImpl>(std::move(remote))));
        // The bloc is its own context object, so the connection ends with it. The handler captures
        // the fixture and reads the state from its current bloc.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { states.push_back(bloc->state()); });
    }

    // Clearing first limits the result to the states of this event, including those of the reload
    // after a change. The copy returned is not affected by later calls.
    std::vector<TeamState> send(TeamEvent event) {
        states.clear();
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
        return states;
    }

    // Throws when the state is not TeamLoaded, so a test that ends in an error must not call it.
    const TeamLoaded& loaded() const { return std::get<TeamLoaded>(bloc->state()); }

    std::shared_ptr<TeamBloc> bloc;
    std::vector<TeamState> states;
};

// Fails where told; otherwise an empty team.
class FailingTeamRemote : public TeamRemoteDatasource {
public:
    // A null pointer means success. Tests set and clear these between events through their shared
    // pointer, so one bloc can be taken through several failures.
    std::exception_ptr usersError, crewsError, changeError;
    QCoro::Task<QList<AppUser>> getUsers() override {
        // co_return makes this a coroutine, so the exception is kept in the task and reaches the
        // caller when it is awaited.
        if (usersError) std::rethrow_exception(usersError);
        co_return QList<AppUser>{};
    }
    QCoro::Task<QList<Crew>> getCrews() override {
        if (crewsError) std::rethrow_exception(crewsError);
        co_return QList<Crew>{};
    }
    QCoro::Task<> createUser(QString, QString, bool) override { return change(); }
    QCoro::Task<> createCrew(QString) override { return change(); }
    QCoro::Task<> setUserActive(QString, bool) override { return change(); }
    QCoro::Task<> assignSupervisors(QString, QStringList) override { return change(); }

private:
    // The four changes share this, so one error setting makes whichever is sent next fail.
    QCoro::Task<> change() {
        if (changeError) std::rethrow_exception(changeError);
        co_return;
    }
};

}  // namespace

TEST_F(TeamBlocTest, LoadShowsTheStartingTeam) {
    EXPECT_EQ(bloc->state(), TeamState(TeamInitial{}));
    // Comparing the whole list also proves that no further state comes between or after these two.
    EXPECT_EQ(send(TeamLoadRequested{}),
              (std::vector<TeamState>{TeamLoading{}, TeamLoaded{TeamRemoteDatasourceMock::startingUsers(),
                                                                 TeamRemoteDatasourceMock::startingCrews()}}));
}

TEST_F(TeamBlocTest, EachChangeCompletesThenReloads) {
    send(TeamLoadRequested{});
    const auto seen = send(TeamUserCreated{QStringLiteral("Nueva"), QStringLiteral("nueva"), true});
    // The two states both belong to the reload; the change itself shows none while it runs.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], TeamState(TeamLoading{}));
    EXPECT_EQ(loaded().users.last(), (AppUser{"u100", "Nueva", "nueva", true, true}));
    EXPECT_EQ(idsOf(supervisorCandidates(loaded().users)), (QStringList{"u11", "u13", "u100"}));

    send(TeamCrewCreated{QStringLiteral("Cuadrilla Este")});
    // The user created above took 100 from the shared counter.
    EXPECT_EQ(loaded().crews.last().id, QStringLiteral("c101"));

    // Deactivating u11 takes it off the candidates, yet saving c1 unchanged keeps it.
    send(TeamUserActiveToggled{QStringLiteral("u11"), false});
    EXPECT_FALSE(supervisorCandidates(loaded().users).contains(loaded().users[1]));
    // A copy, because the next events replace the state it is read from.
    const Crew north = *crew(loaded().crews, "c1");
    send(TeamSupervisorsAssigned{north.id, SupervisorSelection(north.supervisorIds).ids()});
    EXPECT_EQ(crew(loaded().crews, "c1")->supervisorIds, QStringList{"u11"});

    send(TeamSupervisorsAssigned{QStringLiteral("c101"), {"u13", "u11"}});
    // Deactivated earlier, u11 can still be assigned by id and is still named: the names depend on
    // the user list and not on who is active.
    EXPECT_EQ(*crew(loaded().crews, "c101"),
              (Crew{"c101", "Cuadrilla Este", {"u13", "u11"}, {"Lucía Herrera", "Sofía Navarro"}}));
}

TEST_F(TeamBlocTest, TwoQuickTogglesRunTwoChangesAndTheLastLoadWins) {
    send(TeamLoadRequested{});
    states.clear();
    bloc->add(TeamUserActiveToggled{QStringLiteral("u10"), false});
    // Added without waiting for the first, so the two changes overlap. They concern different
    // users, so both must be visible in the final team whichever finishes first.
    bloc->add(TeamUserActiveToggled{QStringLiteral("u12"), true});
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    EXPECT_FALSE(loaded().users[0].active);
    EXPECT_TRUE(loaded().users[2].active);
}

TEST_F(TeamBlocTest, FailuresBecomeTeamErrorWithTheirMessage) {
    auto failing = std::make_shared<FailingTeamRemote>();
    makeBloc(failing);

    failing->crewsError = std::make_exception_ptr(ServerException(QStringLiteral("Cuadrillas no disponibles")));
    // The users load without trouble, yet failing crews turn the whole load into an error; no
    // half-filled team is shown.
    EXPECT_EQ(send(TeamLoadRequested{}),
              (std::vector<TeamState>{TeamLoading{}, TeamError{QStringLiteral("Cuadrillas no disponibles")}}));

    failing->crewsError = nullptr;
    failing->usersError = std::make_exception_ptr(NetworkException(QStringLiteral("timeout")));
    // The exception's own text, "timeout", does not reach the state: a network failure has a fixed
    // message, while the server's message above is passed on unchanged.
    EXPECT_EQ(send(TeamLoadRequested{}),
              (std::vector<TeamState>{TeamLoading{}, TeamError{QStringLiteral("Sin conexión a internet")}}));

    // A failed change shows its message without loading first.
    failing->usersError = nullptr;
    // Starts from a loaded team, so the single state expected next can come only from the failed
    // change. A load would have added TeamLoading.
    send(TeamLoadRequested{});
    failing->changeError = std::make_exception_ptr(AuthException(QStringLiteral("Sin permiso")));
    EXPECT_EQ(send(TeamCrewCreated{QStringLiteral("X")}), std::vector<TeamState>{TeamError{QStringLiteral("Sin permiso")}});
}

TEST_F(TeamBlocTest, AMachineClosedAndDroppedWhileAChangeWaitsIsLeftAlone) {
    // Longer delays than kFast, so both events are still waiting when the bloc is closed just
    // below.
    auto remote = std::make_shared<TeamRemoteDatasourceMock>(TeamRemoteDatasourceMock::Options{30ms, 30ms, 30ms});
    makeBloc(remote);
    bloc->add(TeamUserCreated{QStringLiteral("Nueva"), QStringLiteral("nueva"), false});
    bloc->add(TeamLoadRequested{});
    // Watches the bloc without keeping it alive, which shows when its last owner has let go.
    std::weak_ptr<TeamBloc> weak = bloc;
    bloc->close();
    // Cleared after the close, so anything found later was reported by a closed bloc.
    states.clear();
    bloc.reset();
    // Unfinished handlers may hold the bloc for a while after the test drops it, so its end is
    // awaited and not assumed.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(states.empty());
    // The change itself went through: the substitute outlives nothing it needs.
    EXPECT_EQ(run(remote->getUsers()).size(), 5);
}
