// The supervisor dashboard: its view model's texts and rights, and the page
// in each state, with the close confirmation.

#include "features/attendance/supervision/presentation/ui/supervisor_dashboard_view_model.h"
#include "screens_fixture.h"

#include <QCoreApplication>
#include <QPointer>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Drives the supervisor dashboard page and its view model on top of the session fixture. open()
// makes the window, goes to the page and returns the view model the page carries, while loaded()
// tells when the bloc has come to rest. What the first load depends on, such as permissions, the
// repository or records already closed, is set before open(). Tests then press, click or reload
// and read the texts back, waiting in between because the page follows the bloc with a delay. The
// text and rights tests need no page: one calls static functions, the other builds a view model
// directly.
struct DashboardScreens : SessionScreens {
    // The window has to exist before the page is opened in it. A failed EXPECT does not end the
    // test, so a missing page gives null and the caller must check. QPointer turns null if the
    // view model is destroyed.
    QPointer<SupervisorDashboardViewModel> open(int width = 1024) {
        EXPECT_NE(window(width), nullptr);
        openSupervisorDashboard(screens());
        EXPECT_TRUE(waitFor("supervisorDashboardPage"));
        auto* page = find("supervisorDashboardPage");
        return page ? qobject_cast<SupervisorDashboardViewModel*>(page->property("viewModel").value<QObject*>())
                    : nullptr;
    }
    // The state alone is not enough: right after a reload or close is sent, the bloc can still
    // hold the earlier Loaded state while its handler is running.
    bool loaded() const {
        return std::holds_alternative<SupervisorLoaded>(supervisorBloc->state()) &&
               supervisorBloc->runningHandlers() == 0;
    }
};

}  // namespace

TEST(SupervisorDashboardTexts, ElapsedTimeAndBadge) {
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    struct Case {
        qint64 minutesAgo;
        const char* subtitle;
    } cases[] = {{47, "Entrada principal · hace 47m"},
                 {133, "Entrada principal · hace 2h 13m"},
                 {60, "Entrada principal · hace 1h 0m"},
                 {0, "Entrada principal · hace 0m"}};
    // "Now" is passed in, so no clock is needed. 133 minutes is 2 * 60 + 13, shown as "2h 13m".
    for (const auto& c : cases)
        EXPECT_EQ(SupervisorDashboardViewModel::recordSubtitle(QStringLiteral("Entrada principal"),
                                                               now.addSecs(-60 * c.minutesAgo), now),
                  QString::fromUtf8(c.subtitle));
    EXPECT_EQ(SupervisorDashboardViewModel::badgeText(2), QStringLiteral("2 activos"));
    EXPECT_EQ(SupervisorDashboardViewModel::badgeText(1), QStringLiteral("1 activos"));
}

// Three rights each open the team page: "attendance.read", "user.manage" and
// "attendance.check_in_point.manage". The QR host and close actions each depend on one right of
// their own, and "attendance.close" alone does not show the team.
TEST_F(DashboardScreens, HeaderActionsFollowTheSessionsRights) {
    struct Case {
        QStringList permissions;
        bool team, qrHost, close;
    } cases[] = {
        {{"attendance.read", "attendance.close", "attendance.check_in_point.qr_host"}, true, true, true},
        // "attendance.read" alone is a team right too.
        {{"attendance.read"}, true, false, false},
        {{"user.manage"}, true, false, false},
        {{"attendance.check_in_point.manage", "attendance.check_in_point.qr_host"}, true, true, false},
        {{"attendance.close"}, false, false, true},
    };
    for (const auto& c : cases) {
        permissions = c.permissions;
        // A new view model for each row, built after the permissions are set, so no row sees the
        // rights of the one before.
        SupervisorDashboardViewModel vm(screens());
        EXPECT_EQ(vm.showTeam(), c.team) << c.permissions.join(',').toStdString();
        EXPECT_EQ(vm.showQrHost(), c.qrHost) << c.permissions.join(',').toStdString();
        EXPECT_EQ(vm.canClose(), c.close) << c.permissions.join(',').toStdString();
    }
}

TEST_F(DashboardScreens, FirstLoadShowsTwoSitesInTheSourcesOrderAndIsReadable) {
    auto vm = open();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(vm->phase(), SupervisorDashboardViewModel::Phase::Loaded);
    // The bloc is loaded before the delegates exist; the second group is the last to wait for.
    ASSERT_TRUE(waitFor("siteGroup1"));
    EXPECT_EQ(texts("siteName"),
              (QStringList{QStringLiteral("Sitio Centro Comercial Norte"), QStringLiteral("Residencial Las Palmas")}));
    EXPECT_EQ(texts("siteBadge"), (QStringList{QStringLiteral("2 activos"), QStringLiteral("1 activos")}));
    EXPECT_EQ(texts("recordName"), (QStringList{QStringLiteral("Andrés Molina"), QStringLiteral("Lucía Herrera"),
                                                QStringLiteral("Pablo Ortega")}));
    // Same times as the substitute's records: 7980 s, 47 minutes and 65 minutes before the
    // fixture's clock.
    EXPECT_EQ(texts("recordSubtitle"),
              (QStringList{QStringLiteral("Entrada principal · hace 2h 13m"), QStringLiteral("Acceso bodega · hace 47m"),
                           QStringLiteral("Entrada principal · hace 1h 5m")}));
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Supervisión"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("Sofía Navarro"));
    EXPECT_EQ(texts("closeRecordButton").size(), 3);
    // An empty string means nothing was found wrong. Comparing strings rather than a bool puts the
    // finding into the failure output.
    EXPECT_EQ(accessibilityOf({"Equipo", "Modo QR Host", "Actualizar", "Cerrar sesión", "Cerrar", "Andrés Molina",
                               "Acceso bodega · hace 47m", "2 activos", "Sitio Centro Comercial Norte"}),
              std::string());
    snapshot("dashboard-loaded-1024");

    // The open page is made narrow rather than built again, so this also covers the change of
    // layout; the header actions must keep their accessible names.
    win()->resize(360, 720);
    snapshot("dashboard-loaded-360");
    EXPECT_EQ(accessibilityOf({"Equipo", "Modo QR Host", "Cerrar sesión"}), std::string());
}

TEST_F(DashboardScreens, WithoutRightsNoCloseButtonsAndNoQrHost) {
    permissions = {QStringLiteral("attendance.read")};
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // Without this wait the two "not there" checks below would pass on a page that has not drawn
    // its tiles yet.
    ASSERT_TRUE(waitFor("siteGroup1"));
    EXPECT_EQ(find("closeRecordButton"), nullptr);
    EXPECT_EQ(find("qrHostButton"), nullptr);
    EXPECT_NE(find("teamButton"), nullptr);
}

TEST_F(DashboardScreens, OnlyAYesAnswerClosesTheCheckIn) {
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    ASSERT_TRUE(waitFor("recordTile_a3"));
    // The button has the same object name in every tile, so it is looked up inside one tile to be
    // sure whose record is meant.
    auto closeButtonOf = [&](const char* tile) {
        return findIn(qobject_cast<QQuickItem*>(find(tile)), QStringLiteral("closeRecordButton"));
    };

    // Escape and "Cancelar" both answer no.
    QMetaObject::invokeMethod(closeButtonOf("recordTile_a3"), "clicked");
    ASSERT_TRUE(waitFor("closeConfirmDialog"));
    EXPECT_EQ(text("closeConfirmText"), QStringLiteral("¿Cerrar el check-in de Pablo Ortega?"));
    EXPECT_EQ(accessibilityOf({"Cerrar asistencia", "Cancelar", "Cerrar"}), std::string());
    snapshot("dashboard-confirm-close");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("closeConfirmDialog"));
    EXPECT_NE(find("supervisorDashboardPage"), nullptr);  // Escape closed the dialog only

    // Raises the signal directly, which needs no mouse position and so doesn't depend on where the
    // tile lies.
    QMetaObject::invokeMethod(closeButtonOf("recordTile_a3"), "clicked");
    ASSERT_TRUE(waitFor("closeConfirmDialog"));
    // Enter answers with the focused "Cancelar": closing is not the default.
    ASSERT_TRUE(waitUntil([&] { return find("closeConfirmNo")->property("activeFocus").toBool(); }));
    // Sent only once "Cancelar" has the focus; earlier, the key could land elsewhere and prove
    // nothing about the default answer.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone("closeConfirmDialog"));
    // Takes whichever close button is found by name; the answer is no, so the record doesn't
    // matter.
    click("closeRecordButton");
    ASSERT_TRUE(waitFor("closeConfirmNo"));
    click("closeConfirmNo");
    ASSERT_TRUE(waitGone("closeConfirmDialog"));
    // Gives a close sent by mistake time to show itself before the next two lines check that
    // nothing runs and both sites remain.
    settle();
    EXPECT_EQ(supervisorBloc->runningHandlers(), 0);
    EXPECT_EQ(texts("siteName").size(), 2);

    // "Cerrar" closes "a3": its site leaves in the reload that follows.
    QMetaObject::invokeMethod(closeButtonOf("recordTile_a3"), "clicked");
    ASSERT_TRUE(waitFor("closeConfirmYes"));
    click("closeConfirmYes");
    // Both conditions are needed: the bloc may have finished while the page still shows the old
    // groups.
    ASSERT_TRUE(waitUntil([&] { return loaded() && texts("siteName").size() == 1; }));
    EXPECT_EQ(texts("siteName"), QStringList{QStringLiteral("Sitio Centro Comercial Norte")});
}

TEST_F(DashboardScreens, AYesForATileThatLeftMeanwhileSendsNothing) {
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    // An id that was never listed: the return value tells whether a close was sent.
    EXPECT_FALSE(vm->confirmClose(QStringLiteral("a9")));
    // Closes the record at the source, past the bloc, as another supervisor would. The dashboard
    // learns of it with the reload.
    run(supervisorRemote->closeRecord(QStringLiteral("a1")));
    vm->reload();
    ASSERT_TRUE(waitUntil([&] { return loaded() && texts("recordName").size() == 2; }));
    EXPECT_FALSE(vm->confirmClose(QStringLiteral("a1")));
    // Confirms the false above: no handler was started for "a1". "a2" is still listed, so its
    // confirmation goes through.
    EXPECT_EQ(supervisorBloc->runningHandlers(), 0);
    EXPECT_TRUE(vm->confirmClose(QStringLiteral("a2")));
}

TEST_F(DashboardScreens, NobodyActiveShowsTheEmptyText) {
    // All three are closed before the page opens, so its first load already comes back empty.
    for (const char* id : {"a1", "a2", "a3"}) run(supervisorRemote->closeRecord(QString::fromLatin1(id)));
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    ASSERT_TRUE(waitFor("dashboardEmpty"));
    EXPECT_EQ(text("dashboardEmpty"), QStringLiteral("Nadie activo en sitio ahora mismo"));
    EXPECT_TRUE(vm->empty());
    snapshot("dashboard-empty");
}

TEST_F(DashboardScreens, AnErrorShowsRetryAndARedSnackBar) {
    // Replaced before open(), so the first load is the one that fails.
    supervisorRepository = std::make_shared<FailingSupervisorRepository>();
    auto vm = open();
    ASSERT_TRUE(waitFor("dashboardError"));
    EXPECT_EQ(text("errorMessage"), QStringLiteral("No se pudo cargar la supervisión"));
    // The snack bar is shown apart from the page's error view, so it gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_TRUE(messages.isError());
    EXPECT_EQ(messages.text(), QStringLiteral("No se pudo cargar la supervisión"));
    // (The shared error view draws its message as plain Text, which the
    // accessibility tree of this Qt version leaves out.)
    EXPECT_EQ(accessibilityOf({"Reintentar"}), std::string());
    snapshot("dashboard-error");
}

TEST_F(DashboardScreens, HeaderActionsOpenTeamQrHostAndSignOut) {
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    click("signOutButton");
    // Here signing out just raises the fixture's counter; the page stays, and the test can go on
    // with the next button.
    EXPECT_EQ(signOuts, 1);
    click("teamButton");
    ASSERT_TRUE(waitFor("teamPage"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor("supervisorDashboardPage"));
    click("qrHostButton");
    ASSERT_TRUE(waitFor("qrHostSetupPage"));
}

// A reload that brings the same check-ins keeps every site's and every
// tile's delegate; one without "a1" removes its tile only, and its site's
// badge changes in place.
TEST_F(DashboardScreens, AReloadKeepsTheSitesAndTilesThatStay) {
    auto vm = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    ASSERT_TRUE(waitFor("recordTile_a3"));
    // Sites are named by position and tiles by record id, so a tile keeps its name when one above
    // it leaves.
    const char* names[] = {"siteGroup0", "siteGroup1", "recordTile_a1", "recordTile_a2", "recordTile_a3"};
    // QPointer turns null when its object is deleted, which tells a delegate that was kept from
    // one destroyed and built again under the same name.
    QHash<QString, QPointer<QObject>> first;
    for (const char* name : names) first.insert(QString::fromLatin1(name), find(name));
    const auto kept = [&](const QStringList& gone) {
        // What the views let go of is deleted later: now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto it = first.begin(); it != first.end(); ++it) {
            if (gone.contains(it.key())) {
                EXPECT_TRUE(it.value().isNull()) << qPrintable(it.key()) << " stayed";
                continue;
            }
            EXPECT_FALSE(it.value().isNull()) << qPrintable(it.key()) << ": its delegate was destroyed";
            // Staying alive is not enough: the object found under the name now must be the very
            // one remembered, not a second delegate beside it.
            EXPECT_EQ(find(it.key()), it.value().data()) << qPrintable(it.key());
        }
    };
    const auto reloaded = [&] {
        vm->reload();
        // Waits for the view model as well as the bloc, since the page draws from the former.
        return waitUntil([&] { return loaded() && vm->phase() == SupervisorDashboardViewModel::Phase::Loaded; });
    };

    ASSERT_TRUE(reloaded());
    kept({});

    run(supervisorRemote->closeRecord(QStringLiteral("a1")));
    ASSERT_TRUE(reloaded());
    // "a2" is still at the first site, so siteGroup0 must survive with its badge going from 2 to
    // 1, while only the tile of "a1" may be gone.
    ASSERT_TRUE(waitUntil([&] { return texts("recordName").size() == 2; }));
    kept({QStringLiteral("recordTile_a1")});
    EXPECT_EQ(texts("siteBadge"), (QStringList{QStringLiteral("1 activos"), QStringLiteral("1 activos")}));
}
