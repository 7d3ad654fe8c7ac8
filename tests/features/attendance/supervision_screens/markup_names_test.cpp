// Names from outside holding markup, on every supervisor page: the
// dashboard and its close confirmation, team management with its assign
// dialog, and the QR host's set-up with both drop-downs open. They are shown
// as typed, and nothing crashes.

#include "features/attendance/qr_host/presentation/ui/qr_host_setup_view_model.h"
#include "features/attendance/supervision/data/supervisor_repository_impl.h"
#include "features/attendance/team/data/team_remote_datasource.h"
#include "screens_fixture.h"
#include "support/plain_text_check.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Puts names holding markup into each source the supervisor pages read, then checks what the pages
// draw. MarkupSupervisor and MarkupTeam serve the names, and the fixture's SetUp installs them,
// with matching sites and points, before a test opens a page. Each test walks through one page
// with its dialog or drop-downs and calls expectAsTyped() at each stop. That helper wants no item
// drawing the names as styled text and at least one showing each expected name.
const QString kImg = kHostileNames[0];
const QString kBold = kHostileNames[1];
const QString kEntity = kHostileNames[2];

// Between the two records the person, site and point each get two of the three names, so a field
// that interprets markup meets more than one kind.
class MarkupSupervisor : public SupervisorRemoteDatasource {
public:
    QCoro::Task<QList<ActiveAttendance>> getRecords() override {
        const QDateTime at = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
        co_return QList<ActiveAttendance>{{QStringLiteral("r1"), QStringLiteral("u1"), kImg, QStringLiteral("s1"), kBold,
                                           kEntity, at, std::nullopt},
                                          {QStringLiteral("r2"), QStringLiteral("u2"), kEntity, QStringLiteral("s2"),
                                           kImg, kBold, at, std::nullopt}};
    }
    // Accepts the close and changes nothing; the test stops at the confirmation.
    QCoro::Task<> closeRecord(QString) override { co_return; }
};

// Replaces the two reads and inherits the rest from the team substitute, with waits of 1 ms.
class MarkupTeam : public TeamRemoteDatasourceMock {
public:
    MarkupTeam() : TeamRemoteDatasourceMock(TeamMockOptions{std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                                            std::chrono::milliseconds(1)}) {}
    QCoro::Task<QList<AppUser>> getUsers() override {
        co_return QList<AppUser>{{QStringLiteral("u1"), kImg, kBold, true, true},
                                 {QStringLiteral("u2"), kEntity, QStringLiteral("b"), true, true}};
    }
    QCoro::Task<QList<Crew>> getCrews() override {
        co_return QList<Crew>{{QStringLiteral("c1"), kBold, {QStringLiteral("u1")}, {kImg}}};
    }
};

struct MarkupScreens : SessionScreens {
    void SetUp() override {
        // The base fixture runs first because it creates the members replaced or filled below.
        SessionScreens::SetUp();
        supervisorRepository = std::make_shared<SupervisorRepositoryImpl>(std::make_shared<MarkupSupervisor>());
        teamRemote = std::make_shared<MarkupTeam>();
        sites->sites = {Site{QStringLiteral("s1"), QStringLiteral("t1"), kImg},
                        Site{QStringLiteral("s2"), QStringLiteral("t1"), kBold}};
        CheckInPoint first = testPoint(QStringLiteral("p1"));
        first.name = kEntity;
        CheckInPoint second = testPoint(QStringLiteral("p2"));
        second.name = kImg;
        sites->points = {first, second};
    }
    // Settles first so that delegates arriving late are examined too. With an empty list just the
    // check for styled text is made.
    void expectAsTyped(const QStringList& names) {
        settle();
        EXPECT_EQ(styledNames(win()), QStringList());
        for (const auto& name : names) EXPECT_GE(itemsShowing(win(), name), 1) << name.toStdString();
    }
    // Opens the drop-down by keyboard and waits until its popup says it is open, since the entries
    // can't be checked before. A failed ASSERT here leaves the helper, not the calling test.
    void openList(const char* combo) {
        auto* box = qobject_cast<QQuickItem*>(find(combo));
        ASSERT_NE(box, nullptr) << combo;
        box->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return box->property("popup").value<QObject*>()->property("opened").toBool(); }));
    }
};

}  // namespace

TEST_F(MarkupScreens, TheDashboardAndItsCloseConfirmation) {
    ASSERT_NE(window(), nullptr);
    openSupervisorDashboard(screens());
    ASSERT_TRUE(waitFor("recordTile_r1"));
    expectAsTyped({kImg, kBold, kEntity});
    auto* tile = qobject_cast<QQuickItem*>(find("recordTile_r1"));
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(findIn(tile, QStringLiteral("closeRecordButton")), "clicked");
    ASSERT_TRUE(waitFor("closeConfirmDialog"));
    // The name is part of a question here, so the next line looks for it inside the dialog's text
    // instead.
    expectAsTyped({});
    EXPECT_TRUE(text("closeConfirmText").contains(kImg)) << text("closeConfirmText").toStdString();
    snapshot(QStringLiteral("markup-dashboard-close"));
}

TEST_F(MarkupScreens, TeamManagementAndTheAssignDialog) {
    ASSERT_NE(window(), nullptr);
    openTeam(screens());
    ASSERT_TRUE(waitFor("userRow_u1"));
    expectAsTyped({kImg, kEntity});
    tap("crewsTab");
    ASSERT_TRUE(waitFor("crewRow_c1"));
    // The crew is on the second tab, whose rows are there once the tab has been tapped.
    expectAsTyped({kBold});
    click("assignButton");
    ASSERT_TRUE(waitFor("assignDialog"));
    expectAsTyped({kImg, kEntity});
    snapshot(QStringLiteral("markup-team-assign"));
}

TEST_F(MarkupScreens, TheQrHostSetUpWithBothDropDownsOpen) {
    ASSERT_NE(window(), nullptr);
    navigator.push(new QrHostSetupViewModel(screens()));
    ASSERT_TRUE(waitFor("siteCombo"));
    openList("siteCombo");
    expectAsTyped({kImg, kBold});
    // Down and Return pick an entry from the open list; choosing a site is what brings up the
    // point drop-down.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor("pointCombo"));
    openList("pointCombo");
    expectAsTyped({kImg, kEntity});
    snapshot(QStringLiteral("markup-qr-host-points"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    // The list is closed again, so this checks the chosen name in the box itself.
    expectAsTyped({kEntity});
}
