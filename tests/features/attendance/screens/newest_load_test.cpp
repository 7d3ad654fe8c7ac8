// Loads that overlap on screen: the outcome of an older load that answers
// late must never replace the newer one's.

#include "screens_fakes.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Each test sends two overlapping requests to one state machine while the fake repository holds
// its answers, then lets the second answer first and the first last. The final state must still
// belong to the second request. Gates are numbered in the order of the requests, so release(1)
// frees the newer load and release(0) the older. The hold has to be set before the requests are
// added, or they would not overlap.
QDateTime at(int month, int day, int hour = 9) { return QDateTime(QDate(2025, month, day), QTime(hour, 0)); }

// Waits until no handler is running. The late answer has then been dealt with, so the checks that
// follow cannot pass merely because they looked too early.
template <class B>
bool idle(const std::shared_ptr<B>& bloc) {
    return waitUntil([&] { return bloc->runningHandlers() == 0; });
}

}  // namespace

TEST(NewestLoad, HistoryKeepsTheRangeAskedLastWhenTheOlderRangeAnswersLater) {
    World w;
    // Each of the two ranges below holds one of these records: 5 February lies in 1–10 February,
    // 12 March in 6–13 March. The id left at the end therefore tells whose answer was kept.
    w.attendance->history = {record(QStringLiteral("march"), at(3, 12)), record(QStringLiteral("feb"), at(2, 5))};
    w.attendance->gates.hold = true;
    auto bloc = w.screens->historyBloc;
    bloc->add(AttendanceHistoryLoadRequested{QStringLiteral("42"), at(2, 1, 0), at(2, 10, 0)});
    bloc->add(AttendanceHistoryLoadRequested{QStringLiteral("42"), at(3, 6, 0), at(3, 13, 23)});
    ASSERT_EQ(w.attendance->gates.waiting(), 2);

    w.attendance->gates.release(1);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AttendanceHistoryLoaded>(bloc->state()); }));
    w.attendance->gates.release(0);
    ASSERT_TRUE(idle(bloc));

    const auto* loaded = std::get_if<AttendanceHistoryLoaded>(&bloc->state());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->records.size(), 1);
    EXPECT_EQ(loaded->records.first().id, QStringLiteral("march"));
}

TEST(NewestLoad, AnOlderHistoryFailureAnsweringLateDoesNotReplaceTheList) {
    World w;
    w.attendance->history = {record(QStringLiteral("march"), at(3, 12))};
    w.attendance->gates.hold = true;
    auto bloc = w.screens->historyBloc;
    bloc->add(AttendanceHistoryLoadRequested{QStringLiteral("42"), at(2, 1, 0), at(2, 10, 0)});
    bloc->add(AttendanceHistoryLoadRequested{QStringLiteral("42"), at(3, 6, 0), at(3, 13, 23)});
    w.attendance->gates.release(1);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AttendanceHistoryLoaded>(bloc->state()); }));
    // Set only once the March list is in, so that the newer load cannot meet the error and just
    // the older one is left to fail.
    w.attendance->historyError = QStringLiteral("Error del servidor");
    w.attendance->gates.release(0);
    ASSERT_TRUE(idle(bloc));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryLoaded>(bloc->state()));
}

TEST(NewestLoad, SitesKeepTheRefreshedListWhenTheFirstLoadAnswersAfterIt) {
    World w;
    // The two lists differ in id and name, so the name shown at the end tells the first load's
    // answer from the refresh's.
    w.sites->cached = {site(QStringLiteral("1"), QStringLiteral("Old copy"))};
    w.sites->fresh = {site(QStringLiteral("2"), QStringLiteral("Fresh"))};
    w.sites->gates.hold = true;
    auto bloc = w.screens->siteBloc;
    bloc->add(SiteLoadRequested{});
    bloc->add(SiteRefreshRequested{});
    ASSERT_EQ(w.sites->gates.waiting(), 2);

    w.sites->gates.release(1);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SiteLoaded>(bloc->state()); }));
    w.sites->gates.release(0);
    ASSERT_TRUE(idle(bloc));

    const auto* loaded = std::get_if<SiteLoaded>(&bloc->state());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->sites.size(), 1);
    EXPECT_EQ(loaded->sites.first().name, QStringLiteral("Fresh"));
    EXPECT_EQ(w.sites->refreshes, 1);  // the outrun load asks for no follow-up
}

TEST(NewestLoad, CheckInPointsAreThoseOfTheSiteOpenedLast) {
    World w;
    // The points differ in their third field, the site id that the requests below ask for.
    CheckInPoint a{QStringLiteral("10"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Gate A")};
    CheckInPoint b{QStringLiteral("20"), QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("Gate B")};
    w.sites->points = {a, b};
    w.sites->gates.hold = true;
    auto bloc = w.screens->checkInPointBloc;
    bloc->add(CheckInPointLoadRequested{QStringLiteral("1")});
    bloc->add(CheckInPointLoadRequested{QStringLiteral("2")});
    w.sites->gates.release(1);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<CheckInPointLoaded>(bloc->state()); }));
    w.sites->gates.release(0);
    ASSERT_TRUE(idle(bloc));
    // The whole list is compared, so points of site 1 added to those of site 2 would fail as well
    // as points replacing them.
    EXPECT_EQ(std::get<CheckInPointLoaded>(bloc->state()).points, QList<CheckInPoint>{b});
}
