// QR host: the screens' rules (code text, renewal countdown, distance to the
// point), the substitute and repository, and the state machine with its
// heartbeat, on shortened seconds.

#include "core/crypto/totp.h"
#include "core/error/app_exception.h"
#include "support/fake_position_source.h"
#include "core/location/location_service.h"
#include "core/platform/clock.h"
#include "features/attendance/domain/qr_check_in_payload.h"
#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"
#include "features/attendance/qr_host/data/qr_host_repository_impl.h"
#include "features/attendance/qr_host/domain/qr_host_rules.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Checks the QR host from its pure rules up to its state machine, with a clock that moves only
// when a test advances it. In the state machine tests an event added to the bloc passes through
// the use cases and repository to a counting remote, which delegates to the mock substitute, and
// each state change is collected in order. The fixture shortens the bloc's second to a
// millisecond, so real heartbeats arrive quickly while expiries are still computed from the fake
// clock. Timer speed and session time are therefore independent: a heartbeat moves the expiry only
// after the clock has been advanced.
const QDateTime kNow(QDate(2025, 3, 14), QTime(10, 30, 0));
// Any 66-character text serves: the value is a setting.
const QString kSecret = QStringLiteral("test-secret-of-the-qr-host-substitute-0123456789abcdefghijklmnopqr");

// The trailing Z of the texts passed here makes the result a UTC moment, so the rules are fed the
// same instant whatever the machine's time zone.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

CheckInPoint point(int radius) {
    return CheckInPoint{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("Portería"),
                        4.6, -74.08, radius};
}

// The latitude `meters` north of `lat` along its meridian.
double northOf(double lat, double meters) {
    // Arc length divided by the radius gives radians, then degrees. It uses the service's own
    // earth radius, so the distance computed back from this latitude agrees with `meters` up to
    // floating-point rounding.
    return lat + meters / LocationService::kEarthRadiusMeters * 180.0 / std::numbers::pi;
}

}  // namespace

// The comparison uses the exact distance and only the message rounds it. That is why 50.4 m
// against a radius of 50 is refused although the text shows 50, while 50.5 m is refused and shows
// 51.
TEST(QrHostRules, DistanceToThePoint) {
    // The first arg() fills %1 with the rounded distance and the second fills %2 with the radius;
    // swapping them would still compile.
    const QString refusal = QStringLiteral("Estás a %1m del punto. Acércate a menos de %2m");
    const struct {
        double distance;
        int radius;
        std::optional<QString> message;
    } cases[] = {
        {0.0, 50, std::nullopt},
        {49.99, 50, std::nullopt},
        {50.0, 50, std::nullopt},                 // the radius itself is accepted
        {50.4, 50, refusal.arg(50).arg(50)},      // refused, yet reads 50m
        {50.5, 50, refusal.arg(51).arg(50)},
        {50.6, 50, refusal.arg(51).arg(50)},
        {1234.5, 35, refusal.arg(1235).arg(35)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qrHostDistanceRefusal(c.distance, c.radius), c.message) << c.distance << " / " << c.radius;

    // By position, along a meridian.
    EXPECT_EQ(qrHostDistanceRefusal(northOf(4.6, 30), -74.08, point(50)), std::nullopt);
    // The message rounds to whole metres, so the small error of the computed distance does not
    // disturb the expected 1000.
    EXPECT_EQ(qrHostDistanceRefusal(northOf(4.6, 1000), -74.08, point(50)), refusal.arg(1000).arg(50));
}

// The source is shared with the location service, so changing its fields between calls changes
// what the next check sees.
TEST(QrHostRules, TheLocationCheckAsksTheDevice) {
    auto source = std::make_shared<FakePositionSource>();
    auto location = std::make_shared<const LocationService>(source);

    // 20 m lies within the radius of 50, and an accepted check carries an empty message.
    source->position = GeoPosition{northOf(4.6, 20), -74.08};
    EXPECT_EQ(run(checkQrHostProximity(location, point(50))), (QrHostProximity{true, QString()}));

    source->position = GeoPosition{northOf(4.6, 80), -74.08};
    EXPECT_EQ(run(checkQrHostProximity(location, point(50))),
              (QrHostProximity{false, QStringLiteral("Estás a 80m del punto. Acércate a menos de 50m")}));

    // Location being switched off comes back as an ordinary refusal with its own text, not as an
    // exception, although a position is still set in the source.
    source->enabled = false;
    EXPECT_EQ(run(checkQrHostProximity(location, point(50))),
              (QrHostProximity{false, QStringLiteral("Activa el GPS para registrar asistencia")}));

    // Other failures of the device are not the check's to explain.
    source->enabled = true;
    // Location is switched on again first, so that the failed fix is the only thing wrong. The
    // exception must reach the caller unchanged.
    source->fixError = std::make_exception_ptr(PositionSourceError("no fix"));
    EXPECT_THROW(run(checkQrHostProximity(location, point(50))), PositionSourceError);
}

// The countdown runs in whole seconds from 10 to 1 and never shows 0. At :10.000 a new step begins
// and reads 10; at :19.999 one millisecond is left and reads 1; at :00.500 the remaining 9.5 s
// read 10.
TEST(QrHostRules, RenewalCountdown) {
    const struct {
        const char* moment;
        const char* text;
    } cases[] = {
        {"2025-03-14T15:30:05.000Z", "Se renueva en 5 s"},
        {"2025-03-14T15:30:10.000Z", "Se renueva en 10 s"},
        {"2025-03-14T15:30:19.999Z", "Se renueva en 1 s"},
        {"2025-03-14T15:30:00.500Z", "Se renueva en 10 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(qrHostRenewalText(utc(c.moment)), QLatin1String(c.text)) << c.moment;
}

// The session and point identifiers differ here, so a text built from the wrong one would fail the
// comparison.
TEST(QrHostRules, TheCodeTextIsWhatTheScannerReadsBack) {
    const QrHostSession session{QStringLiteral("mock-session-101"), QStringLiteral("101"), kSecret.toUtf8(), kNow};
    const QDateTime at = utc("2025-03-14T15:30:05.000Z");
    // The expected code is generated independently from the same moment and key. 15:30:05 falls in
    // the step from 15:30:00 up to, but not including, 15:30:10.
    const QString code = Totp::generate(at, session.secret);
    const QString text = qrHostCheckInText(session, at);
    // The check-in point, not the session, and the code as it is.
    EXPECT_EQ(text, QStringLiteral("vorlantix://attendance/checkin?p=101&t=") + code);
    EXPECT_EQ(QrCheckInPayload::tryParse(text), (QrCheckInPayload{QStringLiteral("101"), code}));
    // Same step, same text; the next step, another code.
    EXPECT_EQ(qrHostCheckInText(session, utc("2025-03-14T15:30:09.999Z")), text);
    EXPECT_NE(qrHostCheckInText(session, utc("2025-03-14T15:30:10.000Z")), text);

    // An identifier with characters that would end the value still comes back whole.
    const QString odd = QStringLiteral("p&t=x #1");
    // Unescaped, this identifier would split the query into p=p and t=x, and the # would start a
    // fragment. The round trip holds only if the value is percent-encoded on writing and decoded
    // on reading.
    EXPECT_EQ(QrCheckInPayload::tryParse(qrHostCheckInText(odd, code)), (QrCheckInPayload{odd, code}));
}

TEST(QrHostRepository, ActivationGivesTheSessionWithTheSecretsBytesAsKey) {
    auto clock = std::make_shared<FakeClock>(kNow);
    QrHostRepositoryImpl repository(std::make_shared<QrHostRemoteDatasourceMock>(
        kSecret, clock, QrHostRemoteDatasourceMock::Options{1ms, 1ms}));
    // The expiry is 1800 seconds after the clock's time at activation.
    const auto session = run(repository.activate(QStringLiteral("101")));
    ASSERT_FALSE(session.isFailure());
    EXPECT_EQ(session.value(),
              (QrHostSession{QStringLiteral("mock-session-101"), QStringLiteral("101"), kSecret.toUtf8(),
                             kNow.addSecs(1800)}));
    EXPECT_EQ(session.value().secret.size(), 66);  // not read as hex or Base64

    // advance() takes milliseconds, so this is 90 seconds. The renewed expiry counts from the
    // moment of the heartbeat, 90 + 1800, and is not added to the earlier expiry.
    clock->advance(90'000);
    EXPECT_EQ(run(repository.heartbeat()).value(), kNow.addSecs(90 + 1800));
}

namespace {

// The substitute, counted, with failures on demand.
class ScriptedQrHostRemote : public QrHostRemoteDatasource {
public:
    explicit ScriptedQrHostRemote(std::shared_ptr<QrHostRemoteDatasource> inner) : _inner(std::move(inner)) {}

    // Both counters rise when a call begins, before its answer, so calls that end in failure are
    // counted too.
    int starts = 0;
    int heartbeats = 0;
    // Null means the call succeeds. A test may set these at any time, but a call already underway
    // keeps the value it copied at its start.
    std::exception_ptr startError;
    std::exception_ptr heartbeatError;

    // The inner datasource and the error are copied into the coroutine before it suspends, so
    // nothing after the co_await touches this object's members. The error is thrown only after the
    // inner answer, which makes a failure arrive asynchronously, just as a success does.
    QCoro::Task<QrHostSessionStart> startSession(QString checkInPointId) override {
        ++starts;
        auto inner = _inner;
        auto error = startError;
        auto starting = inner->startSession(std::move(checkInPointId));
        auto answer = co_await starting;
        if (error) std::rethrow_exception(error);
        co_return answer;
    }
    QCoro::Task<QDateTime> heartbeat() override {
        ++heartbeats;
        auto inner = _inner;
        auto error = heartbeatError;
        auto beating = inner->heartbeat();
        auto answer = co_await beating;
        if (error) std::rethrow_exception(error);
        co_return answer;
    }

private:
    std::shared_ptr<QrHostRemoteDatasource> _inner;
};

class QrHostBlocTest : public ::testing::Test {
protected:
    // One second lasts a millisecond: a heartbeat every 60 ms.
    static constexpr QrHostBloc::Options kFast{1ms};

    // The order matters: the substitute takes the shared clock, and the bloc takes the repository
    // built on the scripted remote. The tests keep hold of the clock and remote to steer a bloc
    // that is already running.
    void SetUp() override {
        clock = std::make_shared<FakeClock>(kNow);
        remote = std::make_shared<ScriptedQrHostRemote>(
            std::make_shared<QrHostRemoteDatasourceMock>(kSecret, clock, QrHostRemoteDatasourceMock::Options{5ms, 5ms}));
        bloc = Bloc<QrHostEvent, QrHostState>::create<QrHostBloc>(
            std::make_shared<QrHostUseCases>(std::make_shared<QrHostRepositoryImpl>(remote)), kFast);
        // The connection is made after construction, so the initial state is not recorded. The
        // bloc is also the context object, which ends the connection when the bloc is destroyed.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { states.push_back(bloc->state()); });
    }

    // A test may have released the bloc already, hence the check. Otherwise the handlers must
    // finish before the fixture goes away, because the signal's lambda refers to it. Some tests
    // have closed the bloc before, so a second close() must be harmless.
    void TearDown() override {
        if (bloc) {
            bloc->close();
            EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
        }
    }

    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    void settle() { ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; })); }

    // Returns once the bloc is active. On a timeout the failure is recorded and an empty session
    // is returned, so the caller does not read a variant that holds another state.
    QrHostSession activate(const char* pointId = "101") {
        bloc->add(QrHostActivateRequested{QString::fromLatin1(pointId)});
        EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<QrHostActive>(bloc->state()); }));
        const auto* active = std::get_if<QrHostActive>(&bloc->state());
        return active ? active->session : QrHostSession{};
    }

    // A bounded wait for heartbeats that must not come: long enough for
    // several periods of the timer.
    bool anotherHeartbeatWithin(int periods = 5) {
        // Returns true as soon as one more call begins, and false only after the whole wait: by
        // default 1 ms * 60 * 5 = 300 ms.
        const int before = remote->heartbeats;
        return waitUntil([&] { return remote->heartbeats > before; }, kFast.secondLength * 60 * periods);
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<ScriptedQrHostRemote> remote;
    std::shared_ptr<QrHostBloc> bloc;
    std::vector<QrHostState> states;
};

}  // namespace

TEST_F(QrHostBlocTest, ActivationThenHeartbeatsRenewTheExpiry) {
    EXPECT_EQ(bloc->state(), QrHostState(QrHostInitial{}));
    EXPECT_FALSE(bloc->heartbeatRunning());
    const auto session = activate();
    // At least two, not exactly two: a heartbeat may already have added a state by now.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], QrHostState(QrHostLoading{}));
    EXPECT_EQ(session.sessionId, QStringLiteral("mock-session-101"));
    EXPECT_EQ(session.expiresAt, kNow.addSecs(1800));
    EXPECT_TRUE(bloc->heartbeatRunning());

    // Five minutes on the fake clock, so the next heartbeat answers with 300 + 1800 seconds after
    // kNow. Earlier heartbeats could only repeat the original expiry.
    clock->advance(5 * 60'000);
    ASSERT_TRUE(waitUntil([&] {
        const auto* active = std::get_if<QrHostActive>(&bloc->state());
        return active && active->session.expiresAt == kNow.addSecs(300 + 1800);
    }));
    auto renewed = session;
    renewed.expiresAt = kNow.addSecs(300 + 1800);
    EXPECT_EQ(bloc->state(), QrHostState(QrHostActive{renewed}));  // only the expiry moved
}

TEST_F(QrHostBlocTest, AFailedHeartbeatChangesNothingAndTheTimerGoesOn) {
    const auto session = activate();
    remote->heartbeatError = std::make_exception_ptr(NetworkException());
    // With the clock a minute further, a heartbeat that took effect would change the expiry. An
    // unchanged session therefore shows that the failures were dropped.
    clock->advance(60'000);
    const int before = remote->heartbeats;
    // Two further calls are needed: the second one proves that the timer survived a failure.
    ASSERT_TRUE(waitUntil([&] { return remote->heartbeats >= before + 2; }));
    settle();
    EXPECT_EQ(bloc->state(), QrHostState(QrHostActive{session}));
    EXPECT_TRUE(bloc->heartbeatRunning());
}

TEST_F(QrHostBlocTest, StopEndsTheHostAndItsHeartbeat) {
    activate();
    // The counter rises when the call starts, so the stop can arrive while the answer is still
    // pending.
    ASSERT_TRUE(waitUntil([&] { return remote->heartbeats >= 1; }));
    bloc->add(QrHostStopRequested{});
    // Checked without waiting: the stop takes effect before add() returns.
    EXPECT_EQ(bloc->state(), QrHostState(QrHostInitial{}));
    EXPECT_FALSE(bloc->heartbeatRunning());
    settle();
    // A heartbeat answered after the stop brings nothing back.
    EXPECT_EQ(bloc->state(), QrHostState(QrHostInitial{}));
    EXPECT_FALSE(anotherHeartbeatWithin());
}

TEST_F(QrHostBlocTest, AStopIsNotUndoneByAnActivationStillUnderway) {
    bloc->add(QrHostActivateRequested{QStringLiteral("101")});
    bloc->add(QrHostStopRequested{});
    settle();
    // The whole list is compared, so even a brief QrHostActive from the late activation answer
    // would fail the test.
    EXPECT_EQ(states, (std::vector<QrHostState>{QrHostLoading{}, QrHostInitial{}}));
    EXPECT_FALSE(bloc->heartbeatRunning());
}

TEST_F(QrHostBlocTest, ANewActivationReplacesTheSessionAndTheNewestWins) {
    activate("101");
    // The activation of 102 is still underway when 103 is requested, so its answer must not
    // replace the newer one.
    bloc->add(QrHostActivateRequested{QStringLiteral("102")});
    bloc->add(QrHostActivateRequested{QStringLiteral("103")});
    settle();
    EXPECT_EQ(std::get<QrHostActive>(bloc->state()).session.checkInPointId, QStringLiteral("103"));
    EXPECT_TRUE(bloc->heartbeatRunning());
}

TEST_F(QrHostBlocTest, AFailedActivationShowsItsMessageAndTheOldTimerTicksInVain) {
    activate();
    remote->startError = std::make_exception_ptr(AuthException(QStringLiteral("Sin permiso")));
    // Drops the states of the first activation, so that the exact comparison below covers the
    // failed one alone.
    states.clear();
    bloc->add(QrHostActivateRequested{QStringLiteral("102")});
    settle();
    EXPECT_EQ(states, (std::vector<QrHostState>{QrHostLoading{}, QrHostError{QStringLiteral("Sin permiso")}}));
    EXPECT_TRUE(bloc->heartbeatRunning());
    EXPECT_FALSE(anotherHeartbeatWithin());  // ticks outside QrHostActive call nothing
}

TEST_F(QrHostBlocTest, ClosingStopsTheHeartbeat) {
    activate();
    bloc->close();
    EXPECT_FALSE(bloc->heartbeatRunning());
    EXPECT_FALSE(anotherHeartbeatWithin());
}

TEST_F(QrHostBlocTest, ClosedThroughTheBaseClassTheHeartbeatStopsAtOnce) {
    // The session's teardown closes every machine through the same base.
    activate();
    // Called through the base type, so a close() merely hidden by QrHostBloc would be bypassed and
    // leave the timer running.
    static_cast<Bloc<QrHostEvent, QrHostState>&>(*bloc).close();
    EXPECT_FALSE(bloc->heartbeatRunning());
    EXPECT_FALSE(anotherHeartbeatWithin());
}

TEST_F(QrHostBlocTest, AMachineClosedAndDroppedWhileActivatingIsLeftAlone) {
    bloc->add(QrHostActivateRequested{QStringLiteral("101")});
    std::weak_ptr<QrHostBloc> weak = bloc;
    bloc->close();
    // Closing comes first and the recorded loading state is dropped after it, so any state found
    // later would have come from the closed machine.
    states.clear();
    bloc.reset();
    // The test no longer owns the bloc; expiry shows that the pending activation also let go of it
    // instead of keeping it alive for good.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(remote->heartbeats, 0);
}
