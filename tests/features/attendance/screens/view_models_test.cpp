// The worker's attendance view models over the real state machines and
// in-memory repositories: texts, grouping, totals, ranges and what is sent.

#include "screens_fakes.h"

#include "core/error/app_exception.h"
#include "features/attendance/presentation/ui/attendance_formats.h"
#include "features/attendance/presentation/ui/attendance_home_view_model.h"
#include "features/attendance/presentation/ui/check_in_view_model.h"
#include "features/attendance/presentation/ui/history_range_picker.h"
#include "features/attendance/scanner/qr_frame_decoder.h"
#include "features/attendance/scanner/qr_scanner_view_model.h"
#include "features/attendance/presentation/ui/site_list_view_model.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qrcodegen.hpp>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// World's clock and FakeAttendance::now start on this same day; the ranges and labels expected
// below hold only while the three agree.
const QDate kToday(2025, 3, 13);  // a Thursday

QDateTime at(QDate day, int h, int m = 0) { return QDateTime(day, QTime(h, m)); }

QVariantMap rowAt(const AttendanceHomeViewModel& vm, int i) { return vm.rows().at(i).toMap(); }

// A QR code of the text as a picture, with a quiet zone, as a camera would see it.
QImage qrPicture(const QString& text, int scale = 6) {
    const auto code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    // Four white modules on each side, the quiet zone the QR standard asks for.
    const int border = 4;
    // In pixels: the smallest QR code has 21 modules, which gives (21 + 2 * 4) * 6 = 174 a side.
    const int side = (code.getSize() + 2 * border) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                painter.fillRect((x + border) * scale, (y + border) * scale, scale, scale, Qt::black);
    return image;
}

// Point 12 and a token of 64 letters; the scan test of the check-in page expects both parts back.
const QString kCode = QStringLiteral("vorlantix://attendance/checkin?p=12&t=") + QString(64, QLatin1Char('a'));

}  // namespace

TEST(AttendanceTexts, DurationsDayLabelsAndRanges) {
    // Seconds are cut off, not rounded: 7559 seconds are 2 h 5 min 59 s and read "2h 5m". Hours do
    // not turn into days, so 27 stay 27, and below one hour the hour part is left out.
    const std::vector<std::pair<qint64, const char*>> durations = {
        {0, "0m"}, {59 * 60, "59m"}, {60 * 60, "1h 0m"}, {2 * 3600 + 5 * 60 + 59, "2h 5m"}, {4 * 3600 + 30 * 60, "4h 30m"},
        {27 * 3600, "27h 0m"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(formatDuration(seconds), QString::fromUtf8(text)) << seconds;

    // Only today and the day before get a word of their own; three days back already shows weekday
    // and date. The day in 2024 carries no year, and September is shortened to four letters.
    const std::vector<std::pair<QDate, const char*>> days = {
        {kToday, "Hoy"}, {kToday.addDays(-1), "Ayer"}, {kToday.addDays(-3), "Lunes 10 mar"},
        {QDate(2025, 2, 5), "Miércoles 5 feb"}, {QDate(2024, 9, 1), "Domingo 1 sept"}};
    for (const auto& [day, text] : days) EXPECT_EQ(dayLabel(day, kToday), QString::fromUtf8(text)) << text;

    EXPECT_EQ(rangeLabel(QDate(2025, 2, 3), QDate(2025, 2, 9)), QStringLiteral("3 feb – 9 feb"));
    EXPECT_EQ(formatTime(at(kToday, 7, 5)), QStringLiteral("07:05"));
}

TEST(AttendanceTexts, GroupingByDayWithTotalsOfClosedStaysOnly) {
    auto morning = record(QStringLiteral("a"), at(kToday, 8), at(kToday, 12, 30));
    auto open = record(QStringLiteral("b"), at(kToday, 14));
    auto voided = record(QStringLiteral("c"), at(kToday.addDays(-1), 9), at(kToday.addDays(-1), 10));
    // A complete stay of one hour, which still must not count: only the status tells it from an
    // ordinary one.
    voided.status = QStringLiteral("voided");
    auto openYesterday = record(QStringLiteral("d"), at(kToday.addDays(-1), 7));
    auto early = record(QStringLiteral("e"), at(kToday.addDays(-3), 8), at(kToday.addDays(-3), 8, 59));
    // Newest first, as delivered; the open record of today comes first.
    const auto rows = groupByDay({open, morning, voided, openYesterday, early});

    // Three day headers and five records. The indexes below depend on this count, so the test
    // stops here if it is wrong.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(std::get<DayHeaderRow>(rows[0]).day, kToday);
    // 08:00 to 12:30 is four and a half hours, 16200 seconds; the open record of the same day adds
    // nothing.
    EXPECT_EQ(std::get<DayHeaderRow>(rows[0]).totalSeconds, 4 * 3600 + 30 * 60);
    EXPECT_EQ(std::get<AttendanceRecord>(rows[1]).id, QStringLiteral("b"));
    EXPECT_EQ(std::get<AttendanceRecord>(rows[2]).id, QStringLiteral("a"));
    EXPECT_EQ(std::get<DayHeaderRow>(rows[3]).totalSeconds, 0);  // only voided and open
    EXPECT_EQ(std::get<AttendanceRecord>(rows[4]).id, QStringLiteral("c"));
    EXPECT_EQ(std::get<AttendanceRecord>(rows[5]).id, QStringLiteral("d"));
    EXPECT_EQ(std::get<DayHeaderRow>(rows[6]).totalSeconds, 59 * 60);
}

struct Home : ::testing::Test {
    World w;
    // Declared after w and so destroyed before it, while the blocs it uses still exist.
    std::unique_ptr<AttendanceHomeViewModel> vm;

    // The four records cover an open unsent QR stay, a closed one, a voided one and one in
    // February, which lies outside the default week and shows up only when its range is chosen.
    void SetUp() override {
        auto today = record(QStringLiteral("a"), at(kToday, 8), at(kToday, 12, 30), QStringLiteral("1"));
        auto open = record(QStringLiteral("b"), at(kToday, 14), std::nullopt, QStringLiteral("9"));
        open.isSynced = false;
        open.method = CheckInMethod::qr;
        auto voided = record(QStringLiteral("c"), at(kToday.addDays(-3), 9), at(kToday.addDays(-3), 10));
        voided.status = QStringLiteral("voided");
        auto february = record(QStringLiteral("f"), at(QDate(2025, 2, 4), 9), at(QDate(2025, 2, 4), 9, 59));
        w.attendance->history = {open, today, voided, february};
        w.sites->cached = {site(QStringLiteral("1"), QStringLiteral("Planta Norte"))};
        w.sites->fresh = w.sites->cached;
        // The site bloc is asked before the view model exists, so that the rows can find the names
        // of their sites.
        w.screens->siteBloc->add(SiteLoadRequested{});
    }
    // Kept apart from SetUp so that a test can change the repositories first: building the view
    // model already asks for the history.
    void open() {
        vm = std::make_unique<AttendanceHomeViewModel>(w.screens);
        ASSERT_TRUE(waitUntil([&] { return vm->body() != AttendanceHomeViewModel::Body::Loading; }));
    }
};

TEST_F(Home, OpensOnTheLastWeekGroupedByDayWithTotalsAndBadges) {
    open();
    ASSERT_EQ(w.attendance->historyRequests.size(), 1u);
    // Seven days with today included: 13 March less six days is 7 March, from its first second to
    // the last second of today.
    EXPECT_EQ(w.attendance->historyRequests[0].first, QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
    EXPECT_EQ(w.attendance->historyRequests[0].second, QDateTime(kToday, QTime(23, 59, 59)));
    EXPECT_EQ(vm->rangeLabel(), QStringLiteral("Última semana"));
    EXPECT_TRUE(vm->isDefaultRange());
    EXPECT_EQ(vm->body(), AttendanceHomeViewModel::Body::List);

    // Today's header with two records, then Monday's header with the voided one. The February
    // record is outside the range.
    ASSERT_EQ(vm->rows().size(), 5);
    EXPECT_EQ(rowAt(*vm, 0)[QStringLiteral("label")], QStringLiteral("Hoy"));
    EXPECT_EQ(rowAt(*vm, 0)[QStringLiteral("total")], QStringLiteral("Total 4h 30m"));
    // The open record comes first because it began at 14:00, after the closed one. Its icon
    // follows the QR method and its label the missing synchronisation.
    const auto open = rowAt(*vm, 1);
    EXPECT_EQ(open[QStringLiteral("tail")], QStringLiteral("· en curso"));
    EXPECT_EQ(open[QStringLiteral("icon")], QStringLiteral("qr_code_2"));
    EXPECT_EQ(open[QStringLiteral("siteName")], QString());  // site 9 is not in the list
    EXPECT_EQ(open[QStringLiteral("syncLabel")], QStringLiteral("Sincronizar"));
    const auto closed = rowAt(*vm, 2);
    EXPECT_EQ(closed[QStringLiteral("checkIn")], QStringLiteral("08:00"));
    EXPECT_EQ(closed[QStringLiteral("checkOut")], QStringLiteral("12:30"));
    EXPECT_EQ(closed[QStringLiteral("tail")], QStringLiteral("· 4h 30m"));
    EXPECT_EQ(closed[QStringLiteral("siteName")], QStringLiteral("Planta Norte"));
    EXPECT_EQ(closed[QStringLiteral("syncLabel")], QStringLiteral("Sincronizado"));
    EXPECT_EQ(rowAt(*vm, 3)[QStringLiteral("label")], QStringLiteral("Lunes 10 mar"));
    // A day with nothing to count shows no total at all, not "Total 0m".
    EXPECT_EQ(rowAt(*vm, 3)[QStringLiteral("total")], QString());
    EXPECT_TRUE(rowAt(*vm, 4)[QStringLiteral("voided")].toBool());
    EXPECT_EQ(rowAt(*vm, 4)[QStringLiteral("icon")], QStringLiteral("block"));
}

// A QR check-in the service received well after its moment carries the
// "enviado después" mark; a record the worker dismissed unsent says so and
// offers no "Sincronizar".
TEST_F(Home, LateQrCheckInsAndDismissedRecordsAreMarked) {
    // All three records are of today, so row 0 is the only header and rows 1 to 3 follow the order
    // of the list. The list replaces the one from SetUp before the view model asks for it.
    auto lateQr = record(QStringLiteral("q"), at(kToday, 7), at(kToday, 8));
    lateQr.method = CheckInMethod::qr;
    lateQr.receivedLate = true;
    auto lateGps = record(QStringLiteral("g"), at(kToday, 6), at(kToday, 7));
    lateGps.receivedLate = true;
    auto dismissed = record(QStringLiteral("x"), at(kToday, 5), at(kToday, 6));
    dismissed.isSynced = false;
    // The reason is what turns "Sincronizar" into "No enviado"; isSynced is false in both cases.
    dismissed.unsentReason = QStringLiteral("Estas horas se superponen con otra entrada registrada");
    w.attendance->history = {lateQr, lateGps, dismissed};
    open();
    ASSERT_EQ(vm->rows().size(), 4);
    EXPECT_TRUE(rowAt(*vm, 1)[QStringLiteral("late")].toBool());
    EXPECT_FALSE(rowAt(*vm, 2)[QStringLiteral("late")].toBool()) << "the mark is about QR codes";
    EXPECT_TRUE(rowAt(*vm, 3)[QStringLiteral("notSent")].toBool());
    EXPECT_EQ(rowAt(*vm, 3)[QStringLiteral("syncLabel")], QStringLiteral("No enviado"));
    EXPECT_FALSE(rowAt(*vm, 1)[QStringLiteral("notSent")].toBool());
}

TEST_F(Home, AChosenRangeIsLabelledAndReloadedAndTheCloseButtonBringsBackTheWeek) {
    open();
    vm->setRange(QDate(2025, 2, 3), QDate(2025, 2, 9));
    // Label and default flag are checked without waiting: they follow the chosen range, not the
    // answer to the request.
    EXPECT_EQ(vm->rangeLabel(), QStringLiteral("3 feb – 9 feb"));
    EXPECT_FALSE(vm->isDefaultRange());
    // The week had five rows, so a count of two, a header and the record of 4 February, can only
    // come from the new answer.
    ASSERT_TRUE(waitUntil([&] { return vm->rows().size() == 2; }));
    EXPECT_EQ(w.attendance->historyRequests.back().first, QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
    EXPECT_EQ(w.attendance->historyRequests.back().second, QDateTime(QDate(2025, 2, 9), QTime(23, 59, 59)));
    EXPECT_EQ(rowAt(*vm, 1)[QStringLiteral("tail")], QStringLiteral("· 59m"));

    vm->resetRange();
    EXPECT_EQ(vm->rangeLabel(), QStringLiteral("Última semana"));
    EXPECT_TRUE(vm->isDefaultRange());
    // Going from two rows back to five shows that the week was really loaded again and not just
    // labelled.
    ASSERT_TRUE(waitUntil([&] { return vm->rows().size() == 5; }));
}

TEST_F(Home, EmptyAndErrorBodiesAndRetry) {
    w.attendance->history.clear();
    open();
    EXPECT_EQ(vm->body(), AttendanceHomeViewModel::Body::Empty);
    w.attendance->historyError = QStringLiteral("Error del servidor (500)");
    // The body goes from Empty to Error and back to Empty, so each wait needs a new answer and
    // cannot be met by the old state.
    vm->reload();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == AttendanceHomeViewModel::Body::Error; }));
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Error del servidor (500)"));
    w.attendance->historyError.reset();
    vm->reload();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == AttendanceHomeViewModel::Body::Empty; }));
}

TEST_F(Home, SynchroniseNowNotifiesForOneSecondRunsTheActionAndReloads) {
    open();
    // Opening has already asked once, so the reload is counted from here.
    const auto before = w.attendance->historyRequests.size();
    vm->syncNow();
    // Checked without waiting: the notice has to be out by the time syncNow returns.
    ASSERT_FALSE(w.messages.shown.empty());
    EXPECT_EQ(w.messages.shown.front().text, QStringLiteral("Sincronizando..."));
    EXPECT_EQ(w.messages.shown.front().displayTime, std::chrono::milliseconds(1000));
    EXPECT_FALSE(w.messages.shown.front().error);
    // The reload request ends the wait, and the synchronisation has to have run exactly once by
    // then.
    ASSERT_TRUE(waitUntil([&] { return w.attendance->historyRequests.size() == before + 1; }));
    EXPECT_EQ(w.syncs, 1);
}

TEST_F(Home, TeamOnlyForManagersAndTheSiteListReloadsTheHomeWhenItCloses) {
    open();
    EXPECT_FALSE(vm->canManageTeam());
    // Changed after the view model was built: the answer follows the current rights and is not
    // kept from the start.
    w.rights = {QStringLiteral("user.manage")};
    EXPECT_TRUE(vm->canManageTeam());

    vm->newCheckIn();
    EXPECT_NE(w.navigator.topAs<SiteListViewModel>(), nullptr);
    // Counted after the list has opened, so only a request caused by closing it can end the wait
    // below.
    const auto before = w.attendance->historyRequests.size();
    // Popping deletes the list's view model, as closing the page would; one more history request
    // has to follow.
    w.navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return w.attendance->historyRequests.size() == before + 1; }));

    vm->signOut();
    EXPECT_EQ(w.signOuts, 1);
}

// A window kept open past midnight: the picker opened the next day lets the
// new day be picked.
TEST_F(Home, ThePickersTodayIsTheDayItOpens) {
    open();
    vm->preparePicker();
    EXPECT_EQ(vm->picker()->maximum(), kToday);
    // Five past midnight on 14 March. The view model stays the same, so preparePicker has to read
    // the clock again.
    w.clock->set(QDateTime(kToday.addDays(1), QTime(0, 5)));
    vm->preparePicker();
    EXPECT_EQ(vm->picker()->maximum(), kToday.addDays(1));
    EXPECT_TRUE(vm->picker()->isSelectable(kToday.addDays(1).year(), kToday.addDays(1).month(), kToday.addDays(1).day()));
}

TEST(RangePicker, DaysFromTwoYearsBackToTodayPickedByTwoClicksOrKeys) {
    HistoryRangePicker picker(kToday);
    // The first of January two years before the current year, not the same day two years back.
    EXPECT_EQ(picker.minimum(), QDate(2023, 1, 1));
    EXPECT_EQ(picker.maximum(), kToday);
    // Opens on the month of the range's end. March holds today, so there is no later month to go
    // to.
    picker.reset(QDate(2025, 3, 7), kToday);
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("Marzo 2025"));
    EXPECT_FALSE(picker.canGoForward());

    struct Case {
        QDate day;
        bool selectable;
    };
    for (const auto& c : std::vector<Case>{{kToday, true}, {kToday.addDays(1), false}, {QDate(2023, 1, 1), true},
                                          {QDate(2022, 12, 31), false}})
        EXPECT_EQ(picker.isSelectable(c.day.year(), c.day.month(), c.day.day()), c.selectable) << c.day.toString().toStdString();

    // Two clicks: start, then end; a click after today changes nothing.
    picker.choose(2025, 2, 3);
    EXPECT_FALSE(picker.canConfirm());
    // 20 March is after today, 13 March, so the pick is dropped; taken as the end it would have
    // made the range complete.
    picker.choose(2025, 3, 20);
    EXPECT_FALSE(picker.canConfirm());
    picker.choose(2025, 2, 9);
    ASSERT_TRUE(picker.canConfirm());
    EXPECT_EQ(picker.selectionLabel(), QStringLiteral("3 feb – 9 feb"));
    EXPECT_TRUE(picker.isInRange(2025, 2, 5));
    EXPECT_FALSE(picker.isInRange(2025, 2, 10));
    // A third pick starts over; a pick before the start moves the start.
    picker.choose(2025, 2, 20);
    picker.choose(2025, 2, 10);
    EXPECT_EQ(picker.start(), QDate(2025, 2, 10));
    EXPECT_FALSE(picker.canConfirm());

    // Keys: the focus walks across months and stops at today.
    picker.reset(kToday, kToday);
    // 13 March less 14 days is 27 February, and the shown month follows the focus.
    picker.moveFocus(-14);
    EXPECT_EQ(picker.focus(), QDate(2025, 2, 27));
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("Febrero 2025"));
    picker.chooseFocused();
    // 27 February plus 30 days would be 29 March, past the maximum, so the focus stops at 13
    // March.
    picker.moveFocus(30);
    EXPECT_EQ(picker.focus(), kToday);
    picker.chooseFocused();
    EXPECT_EQ(picker.start(), QDate(2025, 2, 27));
    EXPECT_EQ(picker.end(), kToday);
    // From March 2025 it takes 26 steps to January 2023; the remaining 14 must change nothing.
    for (int i = 0; i < 40; ++i) picker.showPreviousMonth();
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("Enero 2023"));
    EXPECT_FALSE(picker.canGoBack());
}

TEST(SiteList, FollowsTheSiteMachineAndOpensTheCheckInOfATappedSite) {
    World w;
    auto vm = std::make_unique<SiteListViewModel>(w.screens);
    EXPECT_EQ(vm->body(), SiteListViewModel::Body::Empty);  // nothing asked yet

    // One site with neither address nor geofence and one with both, so that both icons and the
    // empty address text appear.
    w.sites->cached = {site(QStringLiteral("1"), QStringLiteral("Almacén"), std::nullopt, false),
                       site(QStringLiteral("2"), QStringLiteral("Planta Norte"), QStringLiteral("Av. 1 #20"))};
    w.sites->fresh = w.sites->cached;
    w.screens->siteBloc->add(SiteLoadRequested{});
    ASSERT_TRUE(waitUntil([&] { return vm->body() == SiteListViewModel::Body::List; }));
    const auto first = vm->sites().at(0).toMap();
    const auto second = vm->sites().at(1).toMap();
    EXPECT_EQ(first[QStringLiteral("iconName")], QStringLiteral("business"));
    EXPECT_EQ(first[QStringLiteral("address")], QString());
    EXPECT_EQ(second[QStringLiteral("iconName")], QStringLiteral("location_on"));
    EXPECT_EQ(second[QStringLiteral("address")], QStringLiteral("Av. 1 #20"));

    // Only refreshes read this error, so the list fails although the cached sites are still there.
    w.sites->refreshError = QStringLiteral("Sin conexión a internet");
    vm->refresh();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == SiteListViewModel::Body::Error; }));
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Sin conexión a internet"));
    const int loads = w.sites->loads;
    // Retry goes through getSites, which ignores refreshError, so the list comes back while that
    // error is still set. The count is read at once: the request is made within the call.
    vm->retry();
    EXPECT_EQ(w.sites->loads, loads + 1);
    ASSERT_TRUE(waitUntil([&] { return vm->body() == SiteListViewModel::Body::List; }));

    // Both lists are emptied, so no answer of either kind can bring back a site.
    w.sites->cached.clear();
    w.sites->refreshError.reset();
    w.sites->fresh.clear();
    vm->refresh();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == SiteListViewModel::Body::Empty; }));

    w.sites->fresh = {site(QStringLiteral("2"), QStringLiteral("Planta Norte"))};
    vm->refresh();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == SiteListViewModel::Body::List; }));
    // The index refers to the list as shown now, whose only site is number 2. The pushed page
    // belongs to the navigator, which deletes it.
    vm->open(0);
    auto* checkIn = w.navigator.topAs<CheckInViewModel>();
    ASSERT_NE(checkIn, nullptr);
    EXPECT_EQ(checkIn->title(), QStringLiteral("Planta Norte"));
}

namespace {

// The outer lambda is no coroutine: it passes the status as a parameter to an inner one, so the
// value is kept in the coroutine's frame even if the check object is gone before the answer is
// read. Site and position are ignored.
GeofenceCheck answering(std::optional<GeofenceStatus> status) {
    return [status](QString, double, double) -> QCoro::Task<std::optional<GeofenceStatus>> {
        return [](std::optional<GeofenceStatus> s) -> QCoro::Task<std::optional<GeofenceStatus>> { co_return s; }(status);
    };
}

}  // namespace

struct CheckIn : ::testing::Test {
    World w;
    Site planta = site(QStringLiteral("1"), QStringLiteral("Planta Norte"));
    // Declared after w, so it is destroyed while the World's blocs and messages still exist.
    std::unique_ptr<CheckInViewModel> vm;

    void open(std::optional<GeofenceStatus> status = std::nullopt) {
        vm = std::make_unique<CheckInViewModel>(w.screens, planta, answering(status));
        // Neutral is the banner while the geofence status is pending. Waiting for both conditions
        // means a test starts with the active record and the status settled.
        ASSERT_TRUE(waitUntil([&] {
            return vm->body() == CheckInViewModel::Body::Panel &&
                   vm->bannerKind() != CheckInViewModel::BannerKind::Neutral;
        }));
    }
};

TEST_F(CheckIn, BannerFollowsTheGeofenceStatus) {
    // While the status is on its way.
    Gate gate;
    // The check stops at the gate, which keeps the page in its pending state for as long as the
    // test looks at it. The inner lambda gets the gate as a parameter, for the same reason as in
    // answering.
    vm = std::make_unique<CheckInViewModel>(
        w.screens, planta, [&gate](QString, double, double) -> QCoro::Task<std::optional<GeofenceStatus>> {
            return [](Gate* g) -> QCoro::Task<std::optional<GeofenceStatus>> {
                auto waiting = passGate(g);
                co_await waiting;
                co_return GeofenceStatus{true, true, QStringLiteral("Zona A")};
            }(&gate);
        });
    EXPECT_EQ(vm->bannerKind(), CheckInViewModel::BannerKind::Neutral);
    EXPECT_EQ(vm->bannerText(), QStringLiteral("Verificando tu ubicación…"));
    // Works whether or not the check has reached the gate yet, since a released gate lets a later
    // arrival through.
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return vm->bannerKind() == CheckInViewModel::BannerKind::Inside; }));

    struct Case {
        const char* name;
        std::optional<GeofenceStatus> status;
        CheckInViewModel::BannerKind kind;
        const char* text;
    };
    // The second flag decides first: without geofences there is no banner, even when a zone name
    // comes along. Outside, a missing name leads to a general text.
    const std::vector<Case> cases = {
        {"no answer", std::nullopt, CheckInViewModel::BannerKind::None, ""},
        {"no geofences", GeofenceStatus{false, false, QStringLiteral("Zona A")}, CheckInViewModel::BannerKind::None,
         ""},
        {"inside", GeofenceStatus{true, true, QStringLiteral("Zona A")}, CheckInViewModel::BannerKind::Inside,
         "Estás dentro de: Zona A"},
        {"outside, no name", GeofenceStatus{false, true, std::nullopt}, CheckInViewModel::BannerKind::Outside,
         "Estás fuera de la cobertura de los puntos de registro de esta área de trabajo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm = std::make_unique<CheckInViewModel>(w.screens, planta, answering(c.status));
        // Each case builds a new view model, which starts out Neutral again, so this waits for its
        // own answer and not for the one before.
        ASSERT_TRUE(waitUntil([&] { return vm->bannerKind() != CheckInViewModel::BannerKind::Neutral; }));
        EXPECT_EQ(vm->bannerKind(), c.kind);
        EXPECT_EQ(vm->bannerText(), QString::fromUtf8(c.text));
    }
    // A failing position gives no banner either.
    w.position->enabled = false;
    open(GeofenceStatus{true, true, QStringLiteral("Zona A")});
    EXPECT_EQ(vm->bannerKind(), CheckInViewModel::BannerKind::None);
}

TEST_F(CheckIn, AnOpenRecordShowsOnSiteSinceItsTimeAndOnlyCheckOut) {
    // Set before open(), because the page looks for an active record when it is built.
    w.attendance->active = record(QStringLiteral("r1"), at(kToday, 7, 5));
    open();
    EXPECT_TRUE(vm->onSite());
    EXPECT_EQ(vm->statusText(), QStringLiteral("En sitio"));
    EXPECT_EQ(vm->sinceText(), QStringLiteral("Desde 07:05"));

    vm->checkOut();
    ASSERT_TRUE(waitUntil([&] { return !vm->onSite(); }));
    // One check-out, with the id of the active record. The fake returns the active record for any
    // id, so the id has to be checked here.
    EXPECT_EQ(w.attendance->checkOuts, std::vector<QString>{QStringLiteral("r1")});
    EXPECT_EQ(w.messages.last(), QStringLiteral("Check-out registrado"));
    EXPECT_FALSE(w.messages.lastIsError());
    EXPECT_TRUE(w.messages.lastIsSuccess());
    EXPECT_EQ(vm->statusText(), QStringLiteral("Sin check-in"));
}

TEST_F(CheckIn, GpsCheckInSendsThePositionAndTheChosenPointOutsideTheZoneInRed) {
    // Both points belong to site 1, the site of this page; the fake leaves out points of other
    // sites.
    w.sites->points = {{QStringLiteral("10"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Puerta 1")},
                       {QStringLiteral("11"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Puerta 2")}};
    w.position->position = {19.5, -99.2};
    open(GeofenceStatus{false, true, QStringLiteral("Zona A")});
    // The points come by a request of their own, which open() does not wait for.
    ASSERT_TRUE(waitUntil([&] { return vm->pointsState() == CheckInViewModel::PointsState::List; }));
    EXPECT_EQ(vm->pointNames(), (QStringList{QStringLiteral("Puerta 1"), QStringLiteral("Puerta 2")}));
    // An index into pointNames: 1 is "Puerta 2", so the request has to carry point id 11.
    vm->setSelectedPoint(1);

    // Being outside the zone does not stop the check-in: it is sent and stored, and only the
    // notice turns red.
    vm->checkInWithGps();
    ASSERT_TRUE(waitUntil([&] { return vm->onSite(); }));
    ASSERT_EQ(w.attendance->checkIns.size(), 1u);
    const auto& sent = w.attendance->checkIns[0];
    EXPECT_EQ(sent.method, CheckInMethod::gps);
    EXPECT_EQ(sent.pointId, QStringLiteral("11"));
    EXPECT_EQ(sent.userId, QStringLiteral("42"));
    EXPECT_EQ(sent.tenantId, QStringLiteral("7"));
    EXPECT_EQ(sent.lat, 19.5);
    EXPECT_EQ(w.messages.last(), QStringLiteral("Check-in registrado FUERA de la zona"));
    EXPECT_TRUE(w.messages.lastIsError());
    EXPECT_FALSE(w.messages.lastIsSuccess());
}

TEST_F(CheckIn, NoPositionShowsTheLocationMessageAndSendsNothing) {
    open();
    EXPECT_EQ(vm->pointsState(), CheckInViewModel::PointsState::Empty);
    EXPECT_EQ(vm->pointsMessage(), QStringLiteral("No hay puntos de control en este sitio"));
    // Blocked after the page has opened, so only the position for the check-in itself fails.
    w.position->permission = LocationPermission::deniedForever;
    vm->checkInWithGps();
    ASSERT_TRUE(waitUntil([&] { return !w.messages.shown.empty(); }));
    EXPECT_EQ(w.messages.last(), QStringLiteral("Permiso de ubicación bloqueado. Habilítalo en ajustes"));
    EXPECT_TRUE(w.messages.lastIsError());
    EXPECT_TRUE(w.attendance->checkIns.empty());
    // The flag has to be cleared when no position is found too, not just after a check-in.
    EXPECT_FALSE(vm->locating());
}

TEST_F(CheckIn, ScannedTextsInvalidLeftOrValid) {
    open(GeofenceStatus{true, true, QStringLiteral("Zona A")});
    // Leaving the scanner with the back action: nothing sent, nothing shown.
    vm->checkInWithQr();
    ASSERT_NE(w.navigator.topAs<QrScannerViewModel>(), nullptr);
    // Popping deletes the scanner before it has reported a text, as the back action does.
    w.navigator.pop();
    EXPECT_TRUE(w.messages.shown.empty());

    // Path and parameter names are those of a real code, but the scheme is not, so the text is
    // refused before anything is sent.
    vm->takeScannedText(QStringLiteral("https://example.com/attendance/checkin?p=1&t=x"));
    EXPECT_EQ(w.messages.last(), QStringLiteral("Código QR no válido"));
    EXPECT_TRUE(w.messages.lastIsError());
    EXPECT_TRUE(w.attendance->checkIns.empty());

    // Spaces around the text are ignored. The p part becomes the point id and the t part the
    // token, both as text.
    vm->takeScannedText(QStringLiteral("  ") + kCode + QStringLiteral(" "));
    ASSERT_TRUE(waitUntil([&] { return vm->onSite(); }));
    ASSERT_EQ(w.attendance->checkIns.size(), 1u);
    EXPECT_EQ(w.attendance->checkIns[0].method, CheckInMethod::qr);
    EXPECT_EQ(w.attendance->checkIns[0].pointId, QStringLiteral("12"));
    EXPECT_EQ(w.attendance->checkIns[0].token, QString(64, QLatin1Char('a')));
    EXPECT_EQ(w.messages.last(), QStringLiteral("Check-in registrado"));
    EXPECT_TRUE(w.messages.lastIsSuccess());
}

// The notice takes back only what the check-in's own request left (the
// service out of reach, when the check-in was then kept on the device);
// another page's message stays, and the notice goes in front of it.
TEST_F(CheckIn, TheNoticeTakesBackOnlyItsOwnRequestsMessage) {
    open();
    Toast sites{QStringLiteral("/api/v1/attendance/sites/mine → 500")};
    sites.origin = QStringLiteral("/api/v1/attendance/sites/mine");
    Toast ownRequest{QStringLiteral("/api/v1/attendance/records/check-in → connectionError")};
    ownRequest.origin = QStringLiteral("/api/v1/attendance/records/check-in");
    // The other page's message is shown first and the check-in's own last, so they have to be told
    // apart by origin and not by position.
    w.messages.show(sites);
    w.messages.show(ownRequest);
    vm->checkInWithGps();
    ASSERT_TRUE(waitUntil([&] { return vm->onSite(); }));
    // One match in one pass: FakeMessages leaves removed toasts in shown, so a second pass would
    // have counted the same toast again.
    ASSERT_EQ(w.messages.removed.size(), 1u);
    EXPECT_EQ(w.messages.removed[0].text, ownRequest.text);
    EXPECT_EQ(w.messages.last(), QStringLiteral("Check-in registrado"));
    EXPECT_TRUE(w.messages.shown.back().immediate);
}

TEST_F(CheckIn, ARejectedCheckInShowsItsMessageInTheBodyAndInRed) {
    // The fake refuses before it stores an active record, so the page cannot pass for on site.
    w.attendance->checkInError = QStringLiteral("Estás fuera de la zona permitida");
    open();
    vm->checkInWithGps();
    ASSERT_TRUE(waitUntil([&] { return vm->body() == CheckInViewModel::Body::Error; }));
    // The service's message appears unchanged in both places, the page and the notice.
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Estás fuera de la zona permitida"));
    EXPECT_EQ(w.messages.last(), QStringLiteral("Estás fuera de la zona permitida"));
    EXPECT_TRUE(w.messages.lastIsError());
}

TEST(QrDecoding, ReadsTheCodeOfAPictureInAnyFormat) {
    const QImage picture = qrPicture(kCode);
    // QImage pads scan lines to a multiple of four bytes. This picture is 294 pixels wide, so an
    // RGB888 line takes 884 bytes, not 882, and a grey one 296; a decoder that counts on width
    // alone would read shifted lines.
    for (auto format : {QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_RGB888}) {
        const auto texts = decodeQrCodes(picture.convertToFormat(format));
        ASSERT_EQ(texts.size(), 1) << int(format);
        EXPECT_EQ(texts.first(), kCode);
    }
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A picture without a code and a null image both give an empty list.
    EXPECT_TRUE(decodeQrCodes(blank).isEmpty());
    EXPECT_TRUE(decodeQrCodes(QImage()).isEmpty());
}

TEST(QrScanner, TheImageFileIsReadUntilItHoldsACodeWhoseTextIsReportedOnce) {
    World w;
    QTemporaryDir dir;
    // Only the path is set here; the file does not exist until the first save below.
    w.screens->scannerImage = dir.filePath(QStringLiteral("scanner.png"));
    auto* checkInPage = new QObject;  // the page the scanner opened over
    w.navigator.push(checkInPage);
    // The navigator owns the view model and deletes it when the page closes itself, so after the
    // code is found only the spy is read, not vm.
    auto* vm = new QrScannerViewModel(w.screens);
    w.navigator.push(vm);
    QSignalSpy scanned(vm, &QrScannerViewModel::scanned);
    EXPECT_EQ(vm->status(), QrScannerViewModel::Status::Scanning);

    // No file yet, then a picture without a code: nothing is reported.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(w.screens->scannerImage));
    // Spends the full 600 ms, giving the page time to look at the blank picture and report it by
    // mistake.
    waitUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(scanned.count(), 0);

    // The file changes while the page is open.
    ASSERT_TRUE(qrPicture(kCode).save(w.screens->scannerImage));
    ASSERT_TRUE(waitUntil([&] { return scanned.count() > 0; }));
    EXPECT_EQ(scanned.first().first().toString(), kCode);
    // The page closed itself.
    EXPECT_EQ(w.navigator.stack.back().viewModel, checkInPage);
}

TEST(QrScanner, TwoPicturesInARowReportOneText) {
    World w;
    // Not pushed, so the test owns it. The stack is empty and a pop does nothing, which keeps the
    // view model alive for the third picture.
    auto vm = std::make_unique<QrScannerViewModel>(w.screens);
    QSignalSpy scanned(vm.get(), &QrScannerViewModel::scanned);
    vm->takePicture(qrPicture(kCode));
    // Handed over before the test has waited for the first result, so two pictures with different
    // codes are in play at once. The first one's text has to win.
    vm->takePicture(qrPicture(QStringLiteral("vorlantix://attendance/checkin?p=99&t=b")));
    ASSERT_TRUE(waitUntil([&] { return vm->isDone(); }));
    // Once the page is done, further pictures must be ignored too.
    vm->takePicture(qrPicture(QStringLiteral("vorlantix://attendance/checkin?p=99&t=b")));
    // The full 300 ms leave time for a second report, which the exact count below would catch.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.first().first().toString(), kCode);
}
