// The supervisor dashboard: grouping by site, the elapsed-time text, the
// in-memory substitute and the state machine over the real repository.

#include "core/error/app_exception.h"
#include "core/platform/clock.h"
#include "features/attendance/supervision/data/supervisor_remote_datasource.h"
#include "features/attendance/supervision/data/supervisor_repository_impl.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Checks the supervisor dashboard's logic without a window, from the bottom up: grouping and
// elapsed text as plain functions over tables, then the in-memory data source, then the bloc on
// top of use cases and repository. The fixture builds that chain on a fake clock standing at kNow
// and stores the states the bloc announces. A test sends one event, waits until no handler runs,
// and compares the stored sequence or the final state. Where failures matter, a data source that
// throws on demand takes the substitute's place under the same repository.
const QDateTime kNow(QDate(2025, 3, 14), QTime(10, 30, 0));
const QString kNorth = QStringLiteral("Sitio Centro Comercial Norte");
const QString kPalms = QStringLiteral("Residencial Las Palmas");

// Sets the id, site name and check-in time and leaves the other fields at their defaults, which is
// enough for grouping.
ActiveAttendance record(const char* id, const QString& site) {
    ActiveAttendance r;
    r.id = QString::fromLatin1(id);
    r.siteName = site;
    r.checkInAt = kNow;
    return r;
}

// Keeps the list's order, so a comparison checks the sequence as well as which records are there.
QStringList ids(const QList<ActiveAttendance>& records) {
    QStringList out;
    for (const auto& r : records) out.append(r.id);
    return out;
}

}  // namespace

TEST(SupervisorGrouping, SitesInOrderOfFirstRecordAndRecordsInListOrder) {
    // The order of first appearance, Zeta, Alfa, Media, differs from the alphabetical one, so a
    // grouping that sorted its keys would fail the interleaved case.
    const QString a = QStringLiteral("Zeta"), b = QStringLiteral("Alfa"), c = QStringLiteral("Media");
    const struct {
        const char* name;
        QList<ActiveAttendance> records;
        QStringList sites;
        QList<QStringList> idsPerSite;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"one site", {record("1", a), record("2", a)}, {a}, {{"1", "2"}}},
        {"interleaved, not sorted by name",
         {record("1", a), record("2", b), record("3", a), record("4", c), record("5", b)},
         {a, b, c},
         {{"1", "3"}, {"2", "5"}, {"4"}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const auto grouped = SupervisorUseCases::_groupBySite(t.records);
        EXPECT_EQ(grouped.siteNames(), t.sites);
        // The loop walks the expected sites, so a surplus group is caught by the siteNames()
        // comparison above and not here.
        for (qsizetype i = 0; i < t.sites.size(); ++i) EXPECT_EQ(ids(grouped.value(t.sites[i])), t.idsPerSite[i]);
    }
}

// Seconds are cut off, not rounded: 3599 s is still "59m", and 7980 s (2 * 3600 + 13 * 60) reads
// "2h 13m" for another 59 s. From one hour on the minutes stay even when zero, and hours run past
// 24 instead of turning into days.
TEST(SupervisorElapsed, WholeHoursAndMinutes) {
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {0, "0m"},         {59, "0m"},          {2820, "47m"},          {3599, "59m"},
        {3600, "1h 0m"},   {3900, "1h 5m"},     {7980, "2h 13m"},       {7980 + 59, "2h 13m"},
        {26 * 3600 + 60, "26h 1m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsedText(kNow.addSecs(-c.secondsAgo), kNow), QLatin1String(c.text)) << c.secondsAgo;
}

class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock comes first because the substitute takes it. Both hold the same object, so a
        // test that advances it moves the substitute's "now" too.
        clock = std::make_shared<FakeClock>(kNow);
        remote = std::make_shared<SupervisorRemoteDatasourceMock>(
            clock, SupervisorRemoteDatasourceMock::Options{std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
        makeBloc(std::make_shared<SupervisorRepositoryImpl>(remote));
    }

    void TearDown() override {
        if (bloc) {
            // The stateChanged handler captures the fixture, so running handlers get to finish
            // before its members go away. The bloc is null after the test that drops it, hence the
            // check.
            EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
            bloc->close();
        }
    }

    // Takes a repository so that a test can replace the chain built in SetUp; the fixture then
    // lets go of its earlier bloc.
    void makeBloc(std::shared_ptr<SupervisorRepository> repository) {
        bloc = Bloc<SupervisorDashboardEvent, SupervisorDashboardState>::create<SupervisorDashboardBloc>(
            std::make_shared<SupervisorUseCases>(std::move(repository)));
        // Connected after creation, so the initial state is not recorded. With the bloc as context
        // object the connection ends when the bloc does.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { states.push_back(bloc->state()); });
    }

    // Clears the record before adding the event, so the result holds just what this event caused,
    // including a reload it sets off. The returned copy is not touched by a later send().
    std::vector<SupervisorDashboardState> send(SupervisorDashboardEvent event) {
        states.clear();
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
        return states;
    }

    // std::get throws if the bloc is in another state, so calling this also asserts that loading
    // succeeded. Don't keep the reference across another event.
    const ActiveAttendanceBySite& loaded() const { return std::get<SupervisorLoaded>(bloc->state()).bySite; }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<SupervisorRemoteDatasourceMock> remote;
    std::shared_ptr<SupervisorDashboardBloc> bloc;
    std::vector<SupervisorDashboardState> states;
};

TEST_F(SupervisorTest, TheSubstituteServesThreeRecordsCountedBackFromNow) {
    const auto records = run(remote->getRecords());
    // ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(ids(records), (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(records[0], (ActiveAttendance{"a1", "u10", "Andrés Molina", "s1", kNorth, "Entrada principal",
                                            kNow.addSecs(-7980), std::nullopt}));
    EXPECT_EQ(records[1].checkInPointName, QStringLiteral("Acceso bodega"));
    EXPECT_EQ(elapsedText(records[1].checkInAt, kNow), QStringLiteral("47m"));
    EXPECT_EQ(records[2].siteName, kPalms);
    EXPECT_EQ(elapsedText(records[2].checkInAt, kNow), QStringLiteral("1h 5m"));

    // "Now" is read when the records are served.
    clock->advance(60'000);
    // 60'000 ms is 60 s: the check-in moves from 7980 s to 7920 s before kNow, so the elapsed time
    // at the moment of serving stays 2h 13m.
    EXPECT_EQ(run(remote->getRecords())[0].checkInAt, kNow.addSecs(60 - 7980));
}

TEST_F(SupervisorTest, FirstLoadShowsTwoGroups) {
    EXPECT_EQ(bloc->state(), SupervisorDashboardState(SupervisorInitial{}));
    const auto seen = send(SupervisorLoadRequested{});
    // Loading, then the result; the second state is examined through loaded() below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], SupervisorDashboardState(SupervisorLoading{}));
    EXPECT_EQ(loaded().siteNames(), (QStringList{kNorth, kPalms}));
    EXPECT_EQ(ids(loaded().value(kNorth)), (QStringList{"a1", "a2"}));
    EXPECT_EQ(loaded().value(kNorth)[0].userName, QStringLiteral("Andrés Molina"));
    EXPECT_EQ(ids(loaded().value(kPalms)), QStringList{"a3"});
}

TEST_F(SupervisorTest, ClosingReloadsWithoutTheClosedRecordsForTheRestOfTheSession) {
    send(SupervisorLoadRequested{});
    // No loading state before the close itself; then the reload.
    const auto seen = send(SupervisorCloseRequested{QStringLiteral("a3")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], SupervisorDashboardState(SupervisorLoading{}));
    // "a3" was the one record of its site, so the whole group goes with it.
    EXPECT_EQ(loaded().siteNames(), QStringList{kNorth});

    send(SupervisorCloseRequested{QStringLiteral("a3")});  // twice: harmless
    send(SupervisorCloseRequested{QStringLiteral("nobody")});
    send(SupervisorCloseRequested{QStringLiteral("a1")});
    // loaded() would throw had the repeated or the unknown id ended in an error state, so this
    // line covers those two sends as well.
    EXPECT_EQ(ids(loaded().value(kNorth)), QStringList{"a2"});
    send(SupervisorCloseRequested{QStringLiteral("a2")});
    EXPECT_TRUE(loaded().isEmpty());  // "Nadie activo en sitio ahora mismo"

    // A new substitute (a new sign-in) starts with all three again.
    SupervisorRemoteDatasourceMock fresh(clock, {1ms, 1ms});
    // The closed ids belong to the instance: this one shares the clock but not what the other has
    // closed.
    EXPECT_EQ(run(fresh.getRecords()).size(), 3);
}

namespace {

// A data source that fails as told.
class FailingSupervisorRemote : public SupervisorRemoteDatasource {
public:
    // Read again on each call, so a test can change the outcome between events while the bloc
    // keeps running. Null means success.
    std::exception_ptr readError;
    std::exception_ptr closeError;
    QCoro::Task<QList<ActiveAttendance>> getRecords() override {
        // Thrown inside a coroutine, so the error is stored in the task and reaches the caller
        // when it awaits, as a failed request's would.
        if (readError) std::rethrow_exception(readError);
        co_return QList<ActiveAttendance>{record("x", kNorth)};
    }
    QCoro::Task<> closeRecord(QString) override {
        if (closeError) std::rethrow_exception(closeError);
        co_return;
    }
};

}  // namespace

TEST_F(SupervisorTest, FailuresBecomeErrorStatesWithTheirMessage) {
    auto failing = std::make_shared<FailingSupervisorRemote>();
    makeBloc(std::make_shared<SupervisorRepositoryImpl>(failing));

    failing->readError = std::make_exception_ptr(NetworkException(QStringLiteral("socket closed")));
    // The exception's own "socket closed" does not reach the state; the user gets a fixed text.
    // The AuthException further down keeps its message.
    EXPECT_EQ(send(SupervisorLoadRequested{}),
              (std::vector<SupervisorDashboardState>{SupervisorLoading{},
                                                      SupervisorError{QStringLiteral("Sin conexión a internet")}}));

    failing->readError = nullptr;
    failing->closeError = std::make_exception_ptr(AuthException(QStringLiteral("Sin permiso")));
    send(SupervisorLoadRequested{});
    // A failed close yields the error alone: no loading state before it and no reload after it.
    EXPECT_EQ(send(SupervisorCloseRequested{QStringLiteral("x")}),
              std::vector<SupervisorDashboardState>{SupervisorError{QStringLiteral("Sin permiso")}});

    // An error no mapping covers does not leave the dashboard loading.
    failing->readError = std::make_exception_ptr(std::runtime_error("broken answer"));
    send(SupervisorLoadRequested{});
    EXPECT_EQ(bloc->state(), SupervisorDashboardState(SupervisorError{QStringLiteral("broken answer")}));
}

TEST_F(SupervisorTest, AMachineClosedAndDroppedWhileTheSubstituteWaitsIsLeftAlone) {
    // 30 ms keeps both handlers waiting while the test closes and drops the bloc.
    auto slow = std::make_shared<SupervisorRemoteDatasourceMock>(clock, SupervisorRemoteDatasourceMock::Options{30ms, 30ms});
    makeBloc(std::make_shared<SupervisorRepositoryImpl>(slow));
    bloc->add(SupervisorLoadRequested{});
    bloc->add(SupervisorCloseRequested{QStringLiteral("a1")});
    std::weak_ptr<SupervisorDashboardBloc> weak = bloc;
    bloc->close();
    // Cleared after close(), so anything found at the end was announced by a closed bloc.
    states.clear();
    bloc.reset();
    slow.reset();  // the substitute goes too: its waits keep what they need
    // The weak pointer expires once the waiting handlers have finished and let go of the bloc; a
    // handler stuck for good or a reference cycle would time out here.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(states.empty());
}
