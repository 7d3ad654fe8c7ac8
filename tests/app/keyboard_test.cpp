// The real window against the reference service with the keyboard alone:
// each page's controls reached with Tab and Shift+Tab in reading order, the
// first field of each form and dialog holding the focus when it opens,
// Enter in a form's last field submitting it, controls worked with Space or
// Enter, pages left with Escape or Alt+Left, and every error and notice
// taking the focus as it appears (so that a screen reader speaks it).

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/accessibility_check.h"
#include "support/controlled_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

namespace {

// Types text key by key into whatever has the focus.
void typeKeys(const WindowDriver& w, const QString& text) {
    for (const QChar c : text) QTest::keyClick(w.window(), c.toLatin1());
}

// Empties the focused field from the keyboard.
void clearField(const WindowDriver& w) {
    w.key(Qt::Key_A, Qt::ControlModifier);
    w.key(Qt::Key_Delete);
}

// One page's tab chain: the names reached with Tab once round from where
// the focus is (the last one is where it started), and the same chain
// backwards with Shift+Tab.
void expectChain(const WindowDriver& w, const QStringList& forwards, const char* page) {
    SCOPED_TRACE(page);
    // Once the page has slid in: until then the one it covers is in sight.
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    // And once every dialog shown has finished opening: until then a Tab
    // may find no chain in it (seen on a loaded machine).
    ASSERT_TRUE(waitUntil([&] {
        for (auto* popup : w.window()->findChildren<QObject*>())
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool() &&
                !popup->property("opened").toBool())
                return false;
        return true;
    }));
    const QString start = w.focusName();
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), forwards.join(QStringLiteral(", ")).toStdString());
    ASSERT_EQ(w.focusName().toStdString(), start.toStdString());
    // Backwards: the same round the other way, ending where it started.
    QStringList backwards(forwards.rbegin() + 1, forwards.rend());
    backwards << start;
    EXPECT_EQ(w.tabCycle(true).join(QStringLiteral(", ")).toStdString(),
              backwards.join(QStringLiteral(", ")).toStdString());
    ASSERT_EQ(w.focusName().toStdString(), start.toStdString());
}

bool waitForFocus(const WindowDriver& w, const char* name) {
    if (waitUntil([&] { return w.focusName() == QLatin1String(name); }, std::chrono::seconds(20))) return true;
    ADD_FAILURE() << "the focus is on \"" << w.focusName().toStdString() << "\", not on " << name;
    return false;
}

// A page without a field opens with the focus on the page itself; the
// first Tab reaches its first control in reading order.
bool firstTabReaches(const WindowDriver& w, const char* page, const char* first) {
    if (!waitForFocus(w, page)) return false;
    // Once the page has slid in: until then the one it covers is in sight.
    if (!waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); })) return false;
    w.tab();
    const QString reached = w.focusName();
    if (reached == QLatin1String(first)) return true;
    ADD_FAILURE() << "chain: " << w.tabCycle().join(QStringLiteral(", ")).toStdString();
    ADD_FAILURE() << "the first Tab on " << page << " reached \"" << reached.toStdString() << "\", not "
                  << first;
    return false;
}

Settings settingsFor(Service& service, const QTemporaryDir& data) {
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.filePath(QStringLiteral("db"));
    settings.fixedPosition = GeoPosition{4.6002, -74.0802};  // inside Bodega Central
    return settings;
}

// From the tenant entry to the launcher by keys alone.
void signInByKeys(const WindowDriver& w, const char* user) {
    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    ASSERT_TRUE(waitForFocus(w, "accessIdField"));
    typeKeys(w, QStringLiteral("brisano"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitForFocus(w, "usernameField"));
    typeKeys(w, QString::fromLatin1(user));
    w.tab();
    typeKeys(w, QStringLiteral("demo1234"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
}

}  // namespace

TEST(Keyboard, SignInScreensFromTheKeyboardWithTheirErrorsSpoken) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler inFlightAtExit;  // a sync pass may still wait for the service at the end
#endif
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());

    // The tenant entry: its field has the keyboard as it opens.
    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    ASSERT_TRUE(waitForFocus(w, "accessIdField"));
    expectChain(w, {"continueButton", "accessIdField"}, "tenant entry");

    // An empty ID: the error takes the focus (and is spoken); typing goes
    // straight back into the field.
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitForFocus(w, "fieldErrorAlert"));
    EXPECT_EQ(w.window()->activeFocusItem()->property("text").toString(), QStringLiteral("Ingresa el ID de acceso"));
    expectChain(w, {"continueButton", "accessIdField", "fieldErrorAlert"}, "tenant entry with its error");
    typeKeys(w, QStringLiteral("nadie"));
    EXPECT_EQ(w.focusName().toStdString(), std::string("accessIdField"));
    EXPECT_EQ(w.find("accessIdField")->property("text").toString(), QStringLiteral("nadie"));

    // An unknown ID, submitted with Space on the button (past the error,
    // still shown below the field).
    w.tab();
    ASSERT_EQ(w.focusName().toStdString(), std::string("fieldErrorAlert"));
    w.tab();
    ASSERT_EQ(w.focusName().toStdString(), std::string("continueButton"));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        auto* item = w.window()->activeFocusItem();
        return item && item->property("text").toString() ==
                           QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo");
    }));
    EXPECT_EQ(w.focusName().toStdString(), std::string("fieldErrorAlert"));
    w.tab(true);
    ASSERT_EQ(w.focusName().toStdString(), std::string("accessIdField"));
    clearField(w);
    typeKeys(w, QStringLiteral("brisano"));
    w.key(Qt::Key_Return);  // Enter in the last field submits

    // The sign-in page: the user name has the keyboard.
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitForFocus(w, "usernameField"));
    expectChain(w, {"passwordField", "togglePasswordButton", "signInButton", "settingsButton", "usernameField"},
                "sign-in");

    // The settings sheet: its field has the keyboard, Tab stays inside it,
    // Escape closes it and gives the keyboard back.
    w.tabTo(QStringLiteral("settingsButton"));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("settingsSlugField"));
    ASSERT_TRUE(waitForFocus(w, "settingsSlugField"));
    expectChain(w, {"settingsSaveButton", "settingsSlugField"}, "settings sheet");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitGone("settingsSlugField"));
    ASSERT_TRUE(waitForFocus(w, "settingsButton"));

    // A wrong password, submitted with Enter: the error takes the focus.
    w.tabTo(QStringLiteral("usernameField"));
    typeKeys(w, QStringLiteral("ana"));
    w.tab();
    typeKeys(w, QStringLiteral("wrong"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitForFocus(w, "loginErrorAlert"));
    EXPECT_EQ(w.window()->activeFocusItem()->property("text").toString(),
              QStringLiteral("Usuario o contraseña incorrectos"));
    expectChain(w,
                {"signInButton", "settingsButton", "usernameField", "passwordField", "togglePasswordButton",
                 "loginErrorAlert"},
                "sign-in with its error");
    w.tab(true);
    w.tab(true);
    ASSERT_EQ(w.focusName().toStdString(), std::string("passwordField"));
    // (The page after a refused sign-in is a new one, with empty fields.)
    w.tab(true);
    ASSERT_EQ(w.focusName().toStdString(), std::string("usernameField"));
    clearField(w);
    typeKeys(w, QStringLiteral("ana"));
    w.tab();
    clearField(w);
    typeKeys(w, QStringLiteral("demo1234"));
    w.key(Qt::Key_Return);

    // The launcher: its controls in reading order, the application opened
    // with Enter, and Escape and Alt+Left back.
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    ASSERT_TRUE(w.waitFor("appCard_work_orders"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("signOutButton")));
    expectChain(w, {"appCard_attendance", "appCard_work_orders", "signOutButton"}, "launcher");
    w.tabTo(QStringLiteral("appCard_attendance"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    w.key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(w.waitGone("attendanceHomePage"));
    EXPECT_TRUE(w.waitFor("appLauncherPage"));
}

TEST(Keyboard, AWorkersPagesFromTheKeyboard) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler inFlightAtExit;
#endif
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    root.window()->resize(1024, 760);
    WindowDriver w(root.window());
    ASSERT_NO_FATAL_FAILURE(signInByKeys(w, "ana"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("appCard_attendance")));
    w.key(Qt::Key_Space);

    // The attendance home.
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(w.waitFor("dayHeader"));
    ASSERT_TRUE(firstTabReaches(w, "attendanceHomePage", "backButton"));
    expectChain(w, {"refreshButton", "signOutButton", "filterButton", "newCheckInButton", "backButton"},
                "attendance home");

    // The range picker: the month grid has the keyboard; Escape closes it.
    ASSERT_TRUE(w.tabTo(QStringLiteral("filterButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("monthGrid"));
    ASSERT_TRUE(waitForFocus(w, "monthGrid"));
    // Once the picker shows the home's range: "Aplicar" and the previous
    // month are enabled then (run in parallel, the chain was once read
    // while either was still disabled).
    ASSERT_TRUE(waitUntil([&] {
        auto* apply = w.find("rangeApplyButton");
        auto* previous = w.find("previousMonth");
        return apply && apply->property("enabled").toBool() && previous && previous->property("enabled").toBool();
    }));
    // (No next month from the current one: that button is disabled.)
    expectChain(w, {"rangeCancelButton", "rangeApplyButton", "previousMonth", "monthGrid"}, "range picker");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitGone("monthGrid"));
    ASSERT_TRUE(waitForFocus(w, "filterButton"));

    // The site list.
    ASSERT_TRUE(w.tabTo(QStringLiteral("newCheckInButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitFor("siteCard"));
    ASSERT_TRUE(firstTabReaches(w, "siteListPage", "backButton"));
    const QStringList sites = w.texts("siteName");
    QStringList siteChain{"refreshButton"};
    for (qsizetype i = 0; i < sites.size(); ++i) siteChain << QStringLiteral("siteCard");
    siteChain << QStringLiteral("backButton");
    expectChain(w, siteChain, "site list");

    // The check-in page of the first site (Bodega Central).
    ASSERT_TRUE(w.tabTo(QStringLiteral("siteCard")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(w.waitFor("checkInButton"));
    ASSERT_TRUE(w.waitFor("pointSelector"));
    ASSERT_TRUE(firstTabReaches(w, "checkInPage", "backButton"));
    expectChain(w, {"pointSelector", "checkInButton", "qrCheckInButton", "backButton"}, "check-in");

    // Checking in from the keyboard: the notice takes the focus, is
    // spoken, and gives the focus back when it goes.
    ASSERT_TRUE(w.tabTo(QStringLiteral("pointSelector")));
    w.key(Qt::Key_Down);
    ASSERT_TRUE(w.tabTo(QStringLiteral("checkInButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(waitForFocus(w, "snackBarMessage"));
    EXPECT_EQ(w.window()->activeFocusItem()->property("text").toString(), QStringLiteral("Check-in registrado"));
    EXPECT_TRUE(accessibilityProblems(w.window()).isEmpty())
        << accessibilityProblems(w.window()).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(w.waitGone("snackBarMessage"));
    EXPECT_TRUE(waitUntil([&] { return !w.focusName().isEmpty() && w.focusName() != "checkInPage"; }))
        << w.focusName().toStdString();
    ASSERT_TRUE(w.waitFor("checkOutButton"));
    EXPECT_TRUE(w.tabTo(QStringLiteral("checkOutButton")));

    // Back to the home with Escape and Alt+Left.
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    w.key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
}

TEST(Keyboard, ASupervisorsPagesFromTheKeyboard) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler inFlightAtExit;
#endif
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    root.window()->resize(1024, 760);
    WindowDriver w(root.window());
    ASSERT_NO_FATAL_FAILURE(signInByKeys(w, "sofia"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("appCard_attendance")));
    w.key(Qt::Key_Return);

    // The dashboard; each open stay has its close button.
    ASSERT_TRUE(w.waitFor("supervisorDashboardPage"));
    ASSERT_TRUE(w.waitFor("closeRecordButton"));
    ASSERT_TRUE(firstTabReaches(w, "supervisorDashboardPage", "backButton"));
    QStringList dashboard{"teamButton", "qrHostButton", "refreshButton", "signOutButton"};
    for (qsizetype i = 0; i < w.texts("recordName").size(); ++i) dashboard << QStringLiteral("closeRecordButton");
    dashboard << QStringLiteral("backButton");
    expectChain(w, dashboard, "dashboard");

    // The close dialog: "Cancelar" has the keyboard; Escape closes it.
    ASSERT_TRUE(w.tabTo(QStringLiteral("closeRecordButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("closeConfirmDialog"));
    ASSERT_TRUE(waitForFocus(w, "closeConfirmNo"));
    expectChain(w, {"closeConfirmYes", "closeConfirmNo"}, "close dialog");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitGone("closeConfirmDialog"));
    ASSERT_TRUE(waitForFocus(w, "closeRecordButton"));

    // The team, users first.
    ASSERT_TRUE(w.tabTo(QStringLiteral("teamButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("teamPage"));
    ASSERT_TRUE(w.waitFor("activeSwitch"));
    ASSERT_TRUE(firstTabReaches(w, "teamPage", "backButton"));
    QStringList users{"usersTab", "crewsTab"};
    for (qsizetype i = 0; i < w.texts("userName").size(); ++i) users << QStringLiteral("activeSwitch");
    users << QStringLiteral("createButton") << QStringLiteral("backButton");
    expectChain(w, users, "team, users");

    // Creating a user: the name field has the keyboard; Enter in the last
    // field creates.
    ASSERT_TRUE(w.tabTo(QStringLiteral("createButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("createUserDialog"));
    ASSERT_TRUE(waitForFocus(w, "userNameField"));
    expectChain(w, {"userUsernameField", "userSupervisorBox", "createUserConfirm", "createUserCancel", "userNameField"},
                "create user");
    typeKeys(w, QStringLiteral("Beatriz Rojas"));
    w.tab();
    typeKeys(w, QStringLiteral("brojas"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitGone("createUserDialog"));
    ASSERT_TRUE(w.waitFor("userRow_u100"));

    // The crews tab, chosen from the keyboard.
    ASSERT_TRUE(w.tabTo(QStringLiteral("crewsTab")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("assignButton"));
    w.tabTo(QStringLiteral("crewsTab"));
    QStringList crews{"assignButton"};
    for (qsizetype i = 1; i < w.texts("crewName").size(); ++i) crews << QStringLiteral("assignButton");
    crews << QStringLiteral("createButton") << QStringLiteral("backButton") << QStringLiteral("usersTab")
          << QStringLiteral("crewsTab");
    expectChain(w, crews, "team, crews");

    // Creating a crew: its field has the keyboard; Enter creates it.
    ASSERT_TRUE(w.tabTo(QStringLiteral("createButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("createCrewDialog"));
    ASSERT_TRUE(waitForFocus(w, "crewNameField"));
    expectChain(w, {"createCrewConfirm", "createCrewCancel", "crewNameField"}, "create crew");
    typeKeys(w, QStringLiteral("Cuadrilla Este"));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitGone("createCrewDialog"));

    // Assigning supervisors: the first candidate has the keyboard.
    ASSERT_TRUE(w.waitFor("assignButton"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("assignButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("assignDialog"));
    ASSERT_TRUE(waitUntil([&] { return w.focusName().startsWith(QStringLiteral("candidate_")); }));
    {
        QStringList assign;
        const QString first = w.focusName();
        QList<QQuickItem*> boxes;
        for (int i = 0; i < 2 * int(w.texts("assignSave").size() + 40); ++i) {
            w.tab();
            if (w.focusName() == first) break;
            assign << w.focusName();
        }
        ASSERT_GE(assign.size(), 2);
        EXPECT_EQ(assign.mid(assign.size() - 2), (QStringList{"assignSave", "assignCancel"}));
        for (const auto& name : assign.mid(0, assign.size() - 2))
            EXPECT_TRUE(name.startsWith(QStringLiteral("candidate_"))) << name.toStdString();
    }
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitGone("assignDialog"));

    // Back to the dashboard, then the QR host setup: the site has the keyboard.
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("supervisorDashboardPage"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("qrHostButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("qrHostSetupPage"));
    ASSERT_TRUE(w.waitFor("siteCombo"));
    ASSERT_TRUE(waitForFocus(w, "siteCombo"));
    w.key(Qt::Key_Down);  // the first site
    ASSERT_TRUE(w.waitFor("pointCombo"));
    // ("Activar" is disabled until a point is chosen.)
    expectChain(w, {"pointCombo", "backButton", "siteCombo"}, "QR host setup");
    ASSERT_TRUE(w.tabTo(QStringLiteral("pointCombo")));
    w.key(Qt::Key_Down);
    ASSERT_TRUE(w.tabTo(QStringLiteral("activateButton")));
    w.key(Qt::Key_Space);

    // The kiosk.
    ASSERT_TRUE(w.waitFor("qrHostPage"));
    ASSERT_TRUE(w.waitFor("qrCode"));
    ASSERT_TRUE(firstTabReaches(w, "qrHostPage", "backButton"));
    expectChain(w, {"stopButton", "backButton"}, "QR host");
    ASSERT_TRUE(w.tabTo(QStringLiteral("stopButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitGone("qrHostPage"));
}

// "Registros sin enviar" and its dismiss dialog, with a check-in the
// service refuses.
TEST(Keyboard, UnsentEntriesAndTheDismissDialogFromTheKeyboard) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler inFlightAtExit;
#endif
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    root.window()->resize(1024, 760);
    WindowDriver w(root.window());
    ASSERT_NO_FATAL_FAILURE(signInByKeys(w, "ana"));

    // A check-in from the keyboard, made while the service cannot be
    // reached (so it is kept on the device), then refused once it can.
    ASSERT_TRUE(w.tabTo(QStringLiteral("appCard_attendance")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(firstTabReaches(w, "attendanceHomePage", "backButton"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("newCheckInButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("siteCard"));
    ASSERT_TRUE(firstTabReaches(w, "siteListPage", "backButton"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("siteCard")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("pointSelector"));
    ASSERT_TRUE(firstTabReaches(w, "checkInPage", "backButton"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("pointSelector")));
    w.key(Qt::Key_Down);
    ASSERT_TRUE(w.tabTo(QStringLiteral("checkInButton")));
    service.offline(true);
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("checkOutButton"));
    service.faults({{"offline", false}, {"fail_status", 422}, {"fail_path", "/api/v1/attendance/records/check-in"}});
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(waitUntil([&] { return w.text("unsentBannerText").contains(QStringLiteral("rechazado")); },
                          std::chrono::seconds(60)))
        << w.text("unsentBannerText").toStdString();

    // The banner, in the home's chain after the range filter, opens the
    // list with Enter; "Reintentar todo" has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    ASSERT_TRUE(w.tabTo(QStringLiteral("unsentBanner")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("unsentEntriesPage"));
    ASSERT_TRUE(w.waitFor("dismissButton"));
    ASSERT_TRUE(waitForFocus(w, "retryAllButton"));
    // The service's message of the refusal stays until it is closed (it is
    // in the chain, after the page): closed from the keyboard, then the
    // page's own chain.
    for (int i = 0; i < 5 && !w.waitGone("snackBarMessage", std::chrono::seconds(1)); ++i) {
        ASSERT_TRUE(w.tabTo(QStringLiteral("snackBarClose"))) << w.focusName().toStdString();
        w.key(Qt::Key_Space);
    }
    ASSERT_TRUE(w.waitGone("snackBarMessage")) << w.text("snackBarText").toStdString();
    ASSERT_TRUE(w.tabTo(QStringLiteral("retryAllButton")));
    expectChain(w, {"dismissButton", "retryButton", "backButton", "copyReportButton", "saveReportButton", "retryAllButton"},
                "unsent entries");

    // The dismiss dialog: "Cancelar" has the keyboard; Escape closes it.
    ASSERT_TRUE(w.tabTo(QStringLiteral("dismissButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("dismissDialog"));
    ASSERT_TRUE(waitForFocus(w, "cancelDismissButton"));
    expectChain(w, {"confirmDismissButton", "cancelDismissButton"}, "dismiss dialog");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitGone("dismissDialog"));
    ASSERT_TRUE(waitForFocus(w, "dismissButton"));
    w.key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(w.waitFor("attendanceHomePage"));
}

#endif  // VXGO_SERVICE_BINARY
