// The face state machine over the real repository and a scripted data
// source, on shortened seconds: the retry countdown and its schedule, the
// request number, enrolment and deletion, and closing.

#include "core/error/app_exception.h"
#include "core/network/json_read.h"
#include "features/attendance/face/data/face_repository_impl.h"
#include "features/attendance/face/presentation/face_bloc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <deque>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// The answer the scripted source gives unless a test changes it, and so the state in which a
// successful run ends.
const FaceEnrollmentStatus kApproved{true, QStringLiteral("vxface-2"), std::nullopt, FaceValidationStatus::approved};

// Answers status requests from a script of failures (nullptr: success);
// once the script is used up, every request succeeds.
class ScriptedFaceRemote : public FaceRemoteDatasource {
public:
    std::deque<std::exception_ptr> statusScript;
    std::exception_ptr enrollError;
    std::exception_ptr deleteError;
    FaceEnrollmentStatus status = kApproved;
    int statusCalls = 0;
    QStringList enrolledPhotos;

    QCoro::Task<> enroll(QDateTime, QStringList photosBase64) override {
        // Raised from inside the coroutine, so it surfaces where the repository awaits it. The
        // photos are noted only when the enrolment succeeds.
        if (enrollError) std::rethrow_exception(enrollError);
        enrolledPhotos = photosBase64;
        co_return;
    }
    QCoro::Task<FaceEnrollmentStatus> getStatus() override {
        // Counted before the outcome is known, so failed requests count too.
        ++statusCalls;
        // The entry is taken off the script before it is thrown, so each one serves a single
        // request. A null entry and an exhausted script both leave `next` empty, which means
        // success.
        std::exception_ptr next;
        if (!statusScript.empty()) {
            next = statusScript.front();
            statusScript.pop_front();
        }
        if (next) std::rethrow_exception(next);
        co_return FaceEnrollmentStatus(status);  // a copy: QCoro 0.8 moves from an lvalue
    }
    QCoro::Task<> deleteEnrollment() override {
        if (deleteError) std::rethrow_exception(deleteError);
        // Later status requests now report no enrolment, so the reload after a deletion shows its
        // effect.
        status = FaceEnrollmentStatus{};
        co_return;
    }
};

std::exception_ptr offline() { return std::make_exception_ptr(NetworkException()); }

class FaceBlocTest : public ::testing::Test {
protected:
    // A countdown second lasts one millisecond, which lets the tests run through waits of up to 60
    // seconds.
    void SetUp() override { makeBloc(1ms); }

    void TearDown() override {
        // The closing test has already given up its bloc. Otherwise the handlers must end here,
        // before the fixture's members, which the state listener uses, are destroyed.
        if (bloc) {
            bloc->close();
            EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
        }
    }

    // Replaces the data source along with the bloc, so a test that calls this must set its script
    // afterwards; one set earlier would stay with the old source. Recorded states are not cleared.
    void makeBloc(std::chrono::milliseconds second) {
        remote = std::make_shared<ScriptedFaceRemote>();
        bloc = Bloc<FaceEvent, FaceState>::create<FaceBloc>(
            std::make_shared<FaceUseCases>(std::make_shared<FaceRepositoryImpl>(remote)), FaceBloc::Options{second});
        // The bloc is also the context of the connection, so the listener goes away with it.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { states.push_back(bloc->state()); });
    }

    void settleOn(const FaceState& state) {
        // Both conditions are needed: the state alone could match while a handler is still on its
        // way to another one.
        ASSERT_TRUE(waitUntil([&] { return bloc->state() == state && bloc->runningHandlers() == 0; }));
    }

    // The (first second, attempt) of each countdown seen, in order.
    std::vector<std::pair<int, int>> countdowns() const {
        std::vector<std::pair<int, int>> starts;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const auto* r = std::get_if<FaceRetrying>(&states[i]);
            // A countdown starts at a retrying state that does not follow another. For loading, 2,
            // 1, loading, 4, 3 the result is (2, 1) and (4, 2), given attempts 1 and 2. Two
            // countdowns are told apart only by the loading state between them.
            if (r && (i == 0 || !std::holds_alternative<FaceRetrying>(states[i - 1])))
                starts.emplace_back(r->secondsRemaining, r->attempt);
        }
        return starts;
    }

    std::shared_ptr<ScriptedFaceRemote> remote;
    std::shared_ptr<FaceBloc> bloc;
    std::vector<FaceState> states;
};

}  // namespace

TEST(FaceRetrySchedule, DoublesFromTwoSecondsUpToAMinute) {
    // The wait is 2 to the power of the failures, capped at 60: five failures give 32, six would
    // give 64 and so give 60. The entries 31 and 1000 guard against overflow, since doubling that
    // often leaves the range of a 32-bit int.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 60}, {7, 60}, {31, 60}, {1000, 60}};
    for (const auto& [failures, seconds] : cases) EXPECT_EQ(FaceBloc::retryWaitSeconds(failures), seconds) << failures;
}

TEST_F(FaceBlocTest, AFirstFailureCountsDownFromTwoThenAsksAgain) {
    // One failure and then an empty script: the retry succeeds.
    remote->statusScript = {offline()};
    bloc->add(FaceStatusRequested{});
    settleOn(FaceLoaded{kApproved});
    const QString message = QStringLiteral("Sin conexión a internet");
    // The countdown shows 2 and 1 but no 0; after the last second the loading state of the retry
    // follows directly.
    EXPECT_EQ(states, (std::vector<FaceState>{FaceLoading{}, FaceRetrying{message, 2, 1}, FaceRetrying{message, 1, 1},
                                              FaceLoading{}, FaceLoaded{kApproved}}));
    // The first request and its retry each take a number, hence 2. The success sets the failure
    // count back to 0.
    EXPECT_EQ(bloc->statusRequestNumber(), 2);
    EXPECT_EQ(bloc->consecutiveFailures(), 0);
}

TEST_F(FaceBlocTest, ConsecutiveFailuresWaitLongerAndASuccessStartsOver) {
    // An expired session is retried like a lost connection, and its own message makes the second
    // countdown recognisable below.
    const auto expired = std::make_exception_ptr(AuthException(QStringLiteral("Sesión expirada")));
    remote->statusScript = {offline(), expired, offline(), offline(), offline(), offline(), offline()};
    bloc->add(FaceStatusRequested{});
    settleOn(FaceLoaded{kApproved});
    // The seven waits add up to 182 seconds, or about 182 ms at this bloc's pace.
    EXPECT_EQ(countdowns(), (std::vector<std::pair<int, int>>{{2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {60, 6}, {60, 7}}));
    // Each countdown runs down to 1 with its failure's message.
    std::vector<int> second;
    for (const auto& s : states)
        if (const auto* r = std::get_if<FaceRetrying>(&s); r && r->attempt == 2) {
            second.push_back(r->secondsRemaining);
            EXPECT_EQ(r->message, QStringLiteral("Sesión expirada"));
        }
    EXPECT_EQ(second, (std::vector<int>{4, 3, 2, 1}));
    // Seven scripted failures and the success that ends them.
    EXPECT_EQ(remote->statusCalls, 8);

    // After the success, the next failure waits 2 seconds again.
    states.clear();
    remote->statusScript = {offline()};
    bloc->add(FaceStatusRequested{});
    settleOn(FaceLoaded{kApproved});
    EXPECT_EQ(countdowns(), (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(FaceBlocTest, ANewRequestDuringACountdownStopsIt) {
    // With longer seconds, the countdown of 2 lasts about 40 ms and is still running when the
    // second request comes in. The script must follow this call, which makes a new data source.
    makeBloc(20ms);
    remote->statusScript = {offline()};
    bloc->add(FaceStatusRequested{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<FaceRetrying>(bloc->state()); }));
    // From here on, only states that follow the second request are recorded, so a late step of the
    // old countdown would show up in the comparison.
    states.clear();
    bloc->add(FaceStatusRequested{});  // succeeds at once
    // Both handlers end: the old countdown stops at its next step, silently.
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    EXPECT_EQ(states, (std::vector<FaceState>{FaceLoading{}, FaceLoaded{kApproved}}));
    // The failed request and the new one. A third would mean that the abandoned countdown had
    // still asked again.
    EXPECT_EQ(remote->statusCalls, 2);
}

TEST_F(FaceBlocTest, EnrolmentAndDeletion) {
    bloc->add(FaceEnrollRequested{{QStringLiteral("cGhvdG8=")}, QDateTime::currentDateTime()});
    settleOn(FaceLoaded{kApproved});
    // A successful enrolment is followed by a status request, so the loaded state comes from the
    // data source and not from what was sent.
    EXPECT_EQ(states, (std::vector<FaceState>{FaceSubmitting{}, FaceLoading{}, FaceLoaded{kApproved}}));
    EXPECT_EQ(remote->enrolledPhotos, QStringList{"cGhvdG8="});

    states.clear();
    bloc->add(FaceDeleteRequested{});
    settleOn(FaceLoaded{FaceEnrollmentStatus{}});
    EXPECT_EQ(states, (std::vector<FaceState>{FaceSubmitting{}, FaceLoading{}, FaceLoaded{FaceEnrollmentStatus{}}}));

    // Failures end in FaceError, without a status request or a retry.
    const int calls = remote->statusCalls;
    remote->enrollError = std::make_exception_ptr(AuthException(QStringLiteral("Sin permiso")));
    states.clear();
    bloc->add(FaceEnrollRequested{{QStringLiteral("cGhvdG8=")}, QDateTime::currentDateTime()});
    settleOn(FaceError{QStringLiteral("Sin permiso")});
    EXPECT_EQ(states, (std::vector<FaceState>{FaceSubmitting{}, FaceError{QStringLiteral("Sin permiso")}}));
    // An exception without a text of its own, which has to yield the general server message. The
    // states are not cleared before this step, so only the final one is checked.
    remote->deleteError = std::make_exception_ptr(ServerException());
    bloc->add(FaceDeleteRequested{});
    settleOn(FaceError{QStringLiteral("Error del servidor")});
    EXPECT_EQ(remote->statusCalls, calls);
}

TEST_F(FaceBlocTest, AMalformedStatusAnswerDoesNotStayLoading) {
    // Unlike the connection and session errors above, an answer that cannot be read ends in
    // FaceError with the parser's text.
    remote->statusScript = {std::make_exception_ptr(JsonTypeError("\"model\" must be text, but is number"))};
    bloc->add(FaceStatusRequested{});
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    EXPECT_EQ(states, (std::vector<FaceState>{FaceLoading{}, FaceError{QStringLiteral("\"model\" must be text, but is number")}}));
    EXPECT_EQ(remote->statusCalls, 1);  // not retried
}

TEST_F(FaceBlocTest, ClosingStopsACountdownAtItsNextStep) {
    makeBloc(20ms);
    // The second failure is never used: it is there so that a retry after closing would count down
    // again instead of ending quietly.
    remote->statusScript = {offline(), offline()};
    bloc->add(FaceStatusRequested{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<FaceRetrying>(bloc->state()); }));
    // A weak pointer shows when the bloc is really gone. Once the test's own pointer is reset,
    // only something still at work, such as the waiting handler, can keep it alive.
    std::weak_ptr<FaceBloc> weak = bloc;
    bloc->close();
    // Cleared after close(), so the check below covers only what the stopped countdown might still
    // announce.
    states.clear();
    bloc.reset();
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(remote->statusCalls, 1);
}
