/*
 * Builds what the worker's attendance view models need, so a test can drive them without a
 * service, a window or a device. World sets real blocs over FakeSites and FakeAttendance and hands
 * them to the pages in one AttendanceScreens, along with the navigator, messages, clock and
 * position. A request runs from a view model through a bloc and a use case to a fake, which
 * answers from its public fields, so those are filled before the call. With hold set, the site,
 * point and history answers wait on gates in call order. A World has to outlive the view models
 * built on it.
 */
#pragma once

// In-memory repositories, a page stack and a message area for the worker's
// attendance pages; answers can be held back and released in any order.

#include "core/location/location_service.h"
#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "core/platform/clock.h"
#include "features/attendance/domain/attendance_repository.h"
#include "features/attendance/domain/site_repository.h"
#include "features/attendance/domain/site_use_cases.h"
#include "features/attendance/domain/attendance_use_cases.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "support/fake_position_source.h"
#include "support/session_rights.h"
#include "support/test_support.h"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace vxgo::test {

// Answers wait until released: each held call waits on its own gate, and
// releasing a gate resumes that call at once.
struct Gate {
    // Room for one waiter: a second call suspended on the same gate would overwrite the first
    // handle, and the first call would never be resumed.
    std::coroutine_handle<> waiter;
    bool released = false;

    void release() {
        released = true;
        // The handle is cleared before the resume, so a second release finds none and does
        // nothing. That lets releaseAll run over gates a test has already released.
        if (auto h = std::exchange(waiter, nullptr)) h.resume();
    }
    struct Awaiter {
        Gate* gate;
        // A gate released before the call reaches it lets the call through without suspending, so
        // the two may come in either order.
        bool await_ready() const noexcept { return gate->released; }
        void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
        void await_resume() const noexcept {}
    };
};

class Gates {
public:
    bool hold = false;
    // Null means no waiting, and passGate returns at once for it. Switching hold off affects later
    // calls only; those already held still need their release.
    Gate* open() {
        if (!hold) return nullptr;
        // Each gate is its own allocation, because a waiting coroutine keeps the gate's address
        // while the vector grows.
        _gates.push_back(std::make_unique<Gate>());
        return _gates.back().get();
    }
    // Counts the gates opened so far, released ones included. They stay in the list, so an index
    // keeps its meaning.
    int waiting() const { return int(_gates.size()); }
    // Indexes follow the order of the held calls: releasing 1 before 0 makes the later request
    // answer first. An index without a gate throws std::out_of_range.
    void release(int i) { _gates.at(size_t(i))->release(); }
    void releaseAll() {
        for (auto& gate : _gates) gate->release();
    }

private:
    std::vector<std::unique_ptr<Gate>> _gates;
};

inline QCoro::Task<> passGate(Gate* gate) {
    if (!gate) co_return;
    co_await Gate::Awaiter{gate};
}

inline Site site(QString id, QString name, std::optional<QString> address = std::nullopt, bool fenced = true) {
    Site s;
    s.id = std::move(id);
    s.tenantId = QStringLiteral("7");
    s.name = std::move(name);
    s.address = std::move(address);
    // A site without a geofence gets another icon in the site list, "business" instead of
    // "location_on".
    if (fenced) s.geofence = Geofence(GeofenceCircle{{19.43, -99.13}, 100});
    return s;
}

// Without an out time the record is an open stay. Tenant 7 and user 42 are the ones World puts in
// its screens.
inline AttendanceRecord record(QString id, QDateTime in, std::optional<QDateTime> out = std::nullopt,
                               QString siteId = QStringLiteral("1")) {
    AttendanceRecord r;
    r.id = std::move(id);
    r.tenantId = QStringLiteral("7");
    r.siteId = std::move(siteId);
    r.userId = QStringLiteral("42");
    r.checkInAt = std::move(in);
    r.checkOutAt = std::move(out);
    r.isSynced = true;
    return r;
}

class FakeSites : public SiteRepository, public CheckInPointRepository {
public:
    // Shared by the three requests below, so an index counts loads, refreshes and point requests
    // together.
    Gates gates;
    QList<Site> cached;
    QList<Site> fresh;
    std::optional<QString> refreshError;
    QList<CheckInPoint> points;
    int refreshes = 0;
    int loads = 0;

    QCoro::Task<Result<QList<Site>>> getSites() override {
        ++loads;
        // The gate is opened and the list copied during the call, so a held answer keeps what
        // cached contained then. refreshError plays no part: a load succeeds even while refreshes
        // fail.
        return answer(gates.open(), cached, std::nullopt);
    }
    QCoro::Task<Result<QList<Site>>> refreshSites() override {
        ++refreshes;
        return answer(gates.open(), fresh, refreshError);
    }
    QCoro::Task<Result<QList<CheckInPoint>>> getBySite(QString siteId) override {
        return pointsOf(gates.open(), points, std::move(siteId));
    }

private:
    // Static, with the data passed by value, so a suspended answer works on its own copies and not
    // on fields a test has changed meanwhile.
    static QCoro::Task<Result<QList<Site>>> answer(Gate* gate, QList<Site> sites, std::optional<QString> error) {
        auto waiting = passGate(gate);
        co_await waiting;
        if (error) co_return Result<QList<Site>>::failure(ServerFailure{*error});
        co_return Result<QList<Site>>::success(sites);
    }
    static QCoro::Task<Result<QList<CheckInPoint>>> pointsOf(Gate* gate, QList<CheckInPoint> all, QString siteId) {
        auto waiting = passGate(gate);
        co_await waiting;
        QList<CheckInPoint> mine;
        for (const auto& p : all)
            if (p.siteId == siteId) mine << p;
        co_return Result<QList<CheckInPoint>>::success(mine);
    }
};

class FakeAttendance : public AttendanceRepository {
public:
    // Used by getHistory only; check-in, check-out and the active record answer without waiting
    // even when hold is set.
    Gates gates;
    QList<AttendanceRecord> history;  // newest first
    std::optional<QString> historyError;
    std::optional<AttendanceRecord> active;
    std::optional<QString> checkInError;
    struct CheckIn {
        std::optional<QString> pointId;
        CheckInMethod method;
        QString siteId, tenantId, userId;
        std::optional<double> lat, lng;
        std::optional<QString> token;
    };
    std::vector<CheckIn> checkIns;
    std::vector<QString> checkOuts;
    std::vector<std::pair<QDateTime, QDateTime>> historyRequests;
    // The time put on check-ins and check-outs. World's clock starts at the same moment but is
    // separate: moving one leaves the other.
    QDateTime now = QDateTime(QDate(2025, 3, 13), QTime(9, 30));

    QCoro::Task<Result<AttendanceRecord>> checkIn(CheckInRequest r) override {
        // Noted before the error is looked at, so a rejected check-in is listed too, though it
        // leaves active as it was.
        checkIns.push_back({r.checkInPointId, r.method, r.siteId, r.tenantId, r.userId, r.lat, r.lng, r.qrToken});
        if (checkInError) return failed(*checkInError);
        auto stored = record(QStringLiteral("new"), now, std::nullopt, r.siteId);
        stored.method = r.method;
        active = stored;
        return done(stored);
    }
    QCoro::Task<Result<AttendanceRecord>> checkInWithFace(CheckInRequest) override {
        return failed(QStringLiteral("not used"));
    }
    QCoro::Task<Result<AttendanceRecord>> checkOut(QString recordId) override {
        checkOuts.push_back(recordId);
        // With no active record, one is made that began 3600 seconds before now: a check-out at
        // 09:30 returns a stay from 08:30. With one, recordId is noted but not compared.
        auto r = active.value_or(record(recordId, now.addSecs(-3600)));
        r.checkOutAt = now;
        active.reset();
        return done(r);
    }
    QCoro::Task<Result<std::optional<AttendanceRecord>>> getActiveRecord(QString, QString) override {
        return activeAnswer(active);
    }
    // Both ends are included and only the check-in time is compared, so a stay that is still open
    // is found as well. The order of history is kept, and the last two arguments are ignored.
    QCoro::Task<Result<QList<AttendanceRecord>>> getHistory(QDateTime from, QDateTime to, QString, int) override {
        historyRequests.emplace_back(from, to);
        QList<AttendanceRecord> inRange;
        for (const auto& r : history)
            if (r.checkInAt >= from && r.checkInAt <= to) inRange << r;
        return historyAnswer(gates.open(), inRange, historyError);
    }

private:
    static QCoro::Task<Result<AttendanceRecord>> done(AttendanceRecord r) { co_return Result<AttendanceRecord>::success(r); }
    static QCoro::Task<Result<AttendanceRecord>> failed(QString m) {
        co_return Result<AttendanceRecord>::failure(ServerFailure{m});
    }
    static QCoro::Task<Result<std::optional<AttendanceRecord>>> activeAnswer(std::optional<AttendanceRecord> r) {
        co_return Result<std::optional<AttendanceRecord>>::success(r);
    }
    static QCoro::Task<Result<QList<AttendanceRecord>>> historyAnswer(Gate* gate, QList<AttendanceRecord> records,
                                                                      std::optional<QString> error) {
        auto waiting = passGate(gate);
        co_await waiting;
        if (error) co_return Result<QList<AttendanceRecord>>::failure(ServerFailure{*error});
        co_return Result<QList<AttendanceRecord>>::success(records);
    }
};

// The window's page stack, without a window: it owns the view models pushed,
// as the window does, and deletes them when their page is popped.
class FakeNavigator : public PageNavigator {
public:
    struct Entry {
        // Turns null if the view model is deleted elsewhere, so pop then deletes nothing instead
        // of the same object twice.
        QPointer<QObject> viewModel;
    };
    std::vector<Entry> stack;

    ~FakeNavigator() override {
        while (!stack.empty()) pop();
    }
    void push(QObject* viewModel) override {
        stack.push_back({viewModel});
    }
    void pop() override {
        if (stack.empty()) return;
        auto top = stack.back();
        // Taken off before the delete, so a slot that runs on the object's destruction already
        // sees the page below on top.
        stack.pop_back();
        delete top.viewModel.data();
    }
    template <class T>
    T* topAs() const {
        // Null for an empty stack, a deleted view model or one of another type, so a test can use
        // it to check which page is on top.
        return stack.empty() ? nullptr : qobject_cast<T*>(stack.back().viewModel.data());
    }
};

class FakeMessages : public MessageArea {
public:
    std::vector<Toast> shown;
    bool isOnScreen() const override { return true; }
    // What is shown is kept (tests read the whole sequence); what was taken
    // back is counted.
    std::vector<Toast> removed;
    void removeAll() override {}
    // Matching toasts stay in shown, so a second call with the same condition would add them to
    // removed again.
    void remove(const std::function<bool(const Toast&)>& which) override {
        for (const auto& toast : shown)
            if (which(toast)) removed.push_back(toast);
    }
    void show(Toast toast) override { shown.push_back(std::move(toast)); }
    QString last() const { return shown.empty() ? QString() : shown.back().text; }
    bool lastIsError() const { return !shown.empty() && shown.back().error; }
    bool lastIsSuccess() const { return !shown.empty() && shown.back().success; }
};

// A session's attendance world over the fakes above.
struct World {
    std::shared_ptr<FakeSites> sites = std::make_shared<FakeSites>();
    std::shared_ptr<FakeAttendance> attendance = std::make_shared<FakeAttendance>();
    std::shared_ptr<FakePositionSource> position = std::make_shared<FakePositionSource>();
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 13), QTime(9, 30)));
    FakeNavigator navigator;
    FakeMessages messages;
    QStringList rights;
    int syncs = 0;
    int signOuts = 0;
    std::shared_ptr<AttendanceScreens> screens = std::make_shared<AttendanceScreens>();

    World() {
        auto attendanceUseCases = std::make_shared<AttendanceUseCases>(attendance);
        screens->userId = QStringLiteral("42");
        screens->tenantId = QStringLiteral("7");
        screens->displayName = QStringLiteral("Ana Torres");
        // Rights are looked up at each call, so a test may change them after the view models are
        // built. The closures hold this World's address, so it has to stay where it was built.
        screens->can = [this](const QString& right) { return rights.contains(right); };
        screens->canManageTeam = [this] { return sessionHolding(rights).canManageTeam(); };
        screens->siteBloc = SiteBloc::create<SiteBloc>(std::make_shared<SiteUseCases>(sites));
        screens->checkInPointBloc =
            CheckInPointBloc::create<CheckInPointBloc>(std::make_shared<CheckInPointUseCases>(sites));
        screens->attendanceBloc = AttendanceBloc::create<AttendanceBloc>(attendanceUseCases);
        screens->historyBloc = AttendanceHistoryBloc::create<AttendanceHistoryBloc>(attendanceUseCases);
        screens->location = std::make_shared<LocationService>(position);
        screens->clock = clock;
        // The counter's address goes in as a parameter, which is kept in the coroutine's frame; a
        // coroutine lambda's captures would live only as long as the lambda.
        screens->synchronise = [this]() -> QCoro::Task<> { return countSync(&syncs); };
        screens->signOut = [this] { ++signOuts; };
        screens->messages = &messages;
        screens->navigator = &navigator;
    }
    // The order matters: pages go first, while the blocs they use still exist; then held answers
    // are released so that waiting handlers can finish; only then are the blocs closed. Without
    // the release, a held handler would keep the count above zero.
    ~World() {
        while (!navigator.stack.empty()) navigator.pop();
        sites->gates.releaseAll();
        attendance->gates.releaseAll();
        waitUntil([&] {
            return screens->siteBloc->runningHandlers() + screens->checkInPointBloc->runningHandlers() +
                       screens->attendanceBloc->runningHandlers() + screens->historyBloc->runningHandlers() ==
                   0;
        });
        screens->siteBloc->close();
        screens->checkInPointBloc->close();
        screens->attendanceBloc->close();
        screens->historyBloc->close();
    }
    static QCoro::Task<> countSync(int* count) {
        ++*count;
        co_return;
    }
};

}  // namespace vxgo::test
