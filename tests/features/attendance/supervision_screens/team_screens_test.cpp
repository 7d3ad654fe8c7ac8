// Team management: both tabs, the four dialogs and the changes they send.

#include "core/error/app_exception.h"
#include "features/attendance/team/presentation/ui/team_view_model.h"
#include "screens_fixture.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QTest>

#include <utility>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Types a text key by key into the window's focused item.
void typeKeys(QWindow* window, const QString& text) {
    // toLatin1() gives a null character for anything outside Latin-1, so pass plain text such as
    // "marta gil". The keys go to whatever has the focus, so wait for the field's focus first.
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}


// A team service that cannot be reached.
struct UnreachableTeam : TeamRemoteDatasource {
    // None of these overrides is a coroutine, so the exception leaves the call itself instead of
    // being stored in the returned task. A caller has to make the call, and not just the await,
    // inside its try block.
    QCoro::Task<QList<AppUser>> getUsers() override { throw NetworkException(); }
    QCoro::Task<QList<Crew>> getCrews() override { throw NetworkException(); }
    QCoro::Task<> createUser(QString, QString, bool) override { throw NetworkException(); }
    QCoro::Task<> createCrew(QString) override { throw NetworkException(); }
    QCoro::Task<> setUserActive(QString, bool) override { throw NetworkException(); }
    QCoro::Task<> assignSupervisors(QString, QStringList) override { throw NetworkException(); }
};

// The team service as a slow network may deliver it: the first change to a
// user's state is answered only after the second one has been answered, and
// each change takes effect when it is answered, so the service ends in the
// state the first change asked for. Every change is recorded as it is sent.
struct ReorderingTeam : TeamRemoteDatasource {
    // Kept apart from the datasource and shared with the running changes, so a change that is
    // still waiting has valid state even if the datasource is gone.
    struct State {
        std::shared_ptr<TeamRemoteDatasourceMock> inner =
            std::make_shared<TeamRemoteDatasourceMock>(TeamMockOptions{std::chrono::milliseconds(5),
                                                                       std::chrono::milliseconds(5),
                                                                       std::chrono::milliseconds(5)});
        // User id and requested state of each change, in sending order; the test compares this
        // list directly.
        QList<std::pair<QString, bool>> calls;
        // The gate the first change waits at. Only the second change opens it, so a test that
        // sends a single change would wait here without end.
        QPromise<void> secondAnswered;
        // Started right away, so the future taken from it is a running one that stays pending
        // until finish() is called.
        State() { secondAnswered.start(); }
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    QCoro::Task<QList<AppUser>> getUsers() override { return state->inner->getUsers(); }
    QCoro::Task<QList<Crew>> getCrews() override { return state->inner->getCrews(); }
    QCoro::Task<> createUser(QString d, QString u, bool s) override {
        return state->inner->createUser(std::move(d), std::move(u), s);
    }
    QCoro::Task<> createCrew(QString name) override { return state->inner->createCrew(std::move(name)); }
    QCoro::Task<> setUserActive(QString userId, bool active) override {
        // Recorded before any waiting, so the list shows the sending order and not the answering
        // order. The size after the append numbers the change: 1 for the first, 2 for the second.
        state->calls.append({userId, active});
        return _setUserActive(state, state->calls.size(), std::move(userId), active);
    }
    QCoro::Task<> assignSupervisors(QString crewId, QStringList ids) override {
        return state->inner->assignSupervisors(std::move(crewId), std::move(ids));
    }

    // Static, with the state passed by value: the coroutine frame holds its own share of the state
    // across each suspension and never touches the datasource object.
    static QCoro::Task<> _setUserActive(std::shared_ptr<State> state, qsizetype call, QString userId, bool active) {
        if (call == 1) {
            auto waiting = state->secondAnswered.future();
            co_await waiting;
        }
        auto changing = state->inner->setUserActive(userId, active);
        co_await changing;
        // The gate opens only once the inner service has applied the second change. With u10 sent
        // as false and then true, true is applied first, the gate opens, false is applied last,
        // and the user ends inactive.
        if (call == 2) state->secondAnswered.finish();
    }
};

// Opens the team page and reads the state of the bloc behind it, so a test can compare what the
// screen shows with what the bloc holds. Tests change things through the screen or the view model,
// wait for settled() plus the expected change, and then read team().
struct TeamScreens : SessionScreens {
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed step
    // is reported and the test goes on. The result is null when the page or its view model was not
    // found, and becomes null if the view model is destroyed.
    QPointer<TeamViewModel> open(int width = 1024) {
        EXPECT_NE(window(width), nullptr);
        openTeam(screens());
        EXPECT_TRUE(waitFor("teamPage"));
        auto* page = find("teamPage");
        auto vm = page ? qobject_cast<TeamViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
        EXPECT_TRUE(waitUntil([&] { return settled(); }));
        return vm;
    }
    // Both halves matter: a loaded state can still be the old one while a handler runs, and an
    // idle bloc can be in error. A state other than TeamLoaded never settles, so tests that expect
    // an error wait for something else.
    bool settled() const {
        return std::holds_alternative<TeamLoaded>(teamBloc->state()) && teamBloc->runningHandlers() == 0;
    }
    // std::get throws when the state is not TeamLoaded, so wait for settled() before calling this.
    const TeamLoaded& team() const { return std::get<TeamLoaded>(teamBloc->state()); }
    // Answers null for an unknown id. The tests dereference the result directly because c1 and c2
    // are part of the starting team.
    const Crew* crew(const char* id) const {
        for (const auto& c : team().crews)
            if (c.id == QLatin1String(id)) return &c;
        return nullptr;
    }
    void type(const char* field, const QString& value) {
        auto* o = find(field);
        // A failed ASSERT leaves only this helper; the calling test continues.
        ASSERT_NE(o, nullptr) << field;
        // Sets the property directly and sends no key events. Behaviour that depends on real
        // typing, such as the capitals, is tested with typeKeys() instead.
        o->setProperty("text", value);
    }
};

}  // namespace

TEST_F(TeamScreens, TheStartingTeamOnBothTabs) {
    auto vm = open();
    ASSERT_TRUE(vm);
    // u13 is the last of the four starting users, so the texts are read once its row is there.
    ASSERT_TRUE(waitFor("userRow_u13"));
    EXPECT_EQ(texts("userName"), (QStringList{QStringLiteral("Andrés Molina"), QStringLiteral("Lucía Herrera"),
                                              QStringLiteral("Pablo Ortega"), QStringLiteral("Sofía Navarro")}));
    EXPECT_EQ(texts("userStatus"), (QStringList{QStringLiteral("@amolina · Activo"), QStringLiteral("@lherrera · Activo"),
                                                QStringLiteral("@portega · Inactivo"),
                                                QStringLiteral("@snavarro · Activo")}));
    EXPECT_EQ(texts("userInitial"),
              (QStringList{QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("P"), QStringLiteral("S")}));
    // Two chips for four users: u11 and u13 are the supervisors of the starting team.
    EXPECT_EQ(texts("supervisorChip").size(), 2);
    EXPECT_EQ(text("createButton"), QStringLiteral("Crear usuario"));
    // Compared as a string, so a failure prints what accessibilityOf() answered.
    EXPECT_EQ(accessibilityOf({"Equipo", "Usuarios", "Cuadrillas", "Crear usuario", "Andrés Molina", "@portega · Inactivo",
                               "Supervisor"}),
              std::string());
    snapshot("team-users-1024");
    win()->resize(360, 720);
    snapshot("team-users-360");
    // Back to the wide window, so the crews tab is checked and captured at the same width as the
    // users tab was at first.
    win()->resize(1024, 720);

    tap("crewsTab");
    ASSERT_TRUE(waitFor("crewRow_c2"));
    EXPECT_EQ(vm->tab(), 1);
    // The same button serves both tabs; its label, and the dialog it opens, follow the selected
    // tab.
    EXPECT_EQ(text("createButton"), QStringLiteral("Crear cuadrilla"));
    EXPECT_EQ(texts("crewName"), (QStringList{QStringLiteral("Cuadrilla Norte"), QStringLiteral("Cuadrilla Sur")}));
    // Cuadrilla Sur starts with no supervisors, which covers the fallback text.
    EXPECT_EQ(texts("crewSupervisors"), (QStringList{QStringLiteral("Supervisores: Lucía Herrera"),
                                                     QStringLiteral("Supervisores: Sin supervisores")}));
    EXPECT_EQ(accessibilityOf({"Crear cuadrilla", "Asignar", "Cuadrilla Sur", "Supervisores: Sin supervisores"}),
              std::string());
    snapshot("team-crews");
}

TEST_F(TeamScreens, CreateUserKeepsTheDialogOpenWhileAFieldIsBlank) {
    auto vm = open();
    click("createButton");
    ASSERT_TRUE(waitFor("createUserDialog"));
    EXPECT_EQ(accessibilityOf({"Crear usuario", "Nombre", "Usuario", "Es supervisor", "Cancelar", "Crear"}),
              std::string());
    // Three spaces count as blank because the input is trimmed before it is checked. The user name
    // is valid here, so the blank name alone must hold the dialog open.
    type("userNameField", QStringLiteral("   "));
    type("userUsernameField", QStringLiteral("nuevo"));
    click("createUserConfirm");
    // A dialog that stays open gives no signal to wait for, so pending work gets its chance to
    // close it before the check.
    settle();
    EXPECT_NE(find("createUserDialog"), nullptr);
    EXPECT_EQ(teamBloc->runningHandlers(), 0);
    snapshot("team-create-user-dialog");

    type("userNameField", QStringLiteral("  Marta Gil "));
    QMetaObject::invokeMethod(find("userSupervisorBox"), "toggle");
    // Enter in a field answers "Crear".
    qobject_cast<QQuickItem*>(find("userUsernameField"))->forceActiveFocus();
    // The focus is in the user name field, so the key press also shows that the dialog can be
    // confirmed without its button.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone("createUserDialog"));
    // Four starting users plus the new one. The size is part of the condition because settled()
    // alone could also hold for the list from before the change.
    ASSERT_TRUE(waitUntil([&] { return settled() && team().users.size() == 5; }));
    // The name arrives without its outer spaces, the user starts active, and the supervisor flag
    // comes from the ticked box.
    EXPECT_EQ(team().users.last(), (AppUser{QStringLiteral("u100"), QStringLiteral("Marta Gil"), QStringLiteral("nuevo"),
                                            true, true}));
    // The new supervisor is a candidate of the assign dialog.
    vm->beginAssign(QStringLiteral("c2"));
    QStringList ids;
    // Each candidate is a map for the screen; its userId entry is enough to check who is offered
    // and in what order. u10 and u12 are missing because they are not supervisors.
    for (const auto& c : vm->assignCandidates()) ids << c.toMap().value(QStringLiteral("userId")).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("u11"), QStringLiteral("u13"), QStringLiteral("u100")}));
    vm->cancelAssign();
}

TEST_F(TeamScreens, CreateCrewEscapeCountsAsNoAnswer) {
    auto vm = open();
    tap("crewsTab");
    click("createButton");
    ASSERT_TRUE(waitFor("createCrewDialog"));
    EXPECT_EQ(accessibilityOf({"Crear cuadrilla", "Nombre de la cuadrilla"}), std::string());
    snapshot("team-create-crew-dialog");
    type("crewNameField", QStringLiteral("Cuadrilla Este"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("createCrewDialog"));
    // Escape must close the dialog alone and not also leave the page below it.
    EXPECT_NE(find("teamPage"), nullptr);
    settle();
    EXPECT_EQ(team().crews.size(), 2);

    click("createButton");
    ASSERT_TRUE(waitFor("createCrewDialog"));
    EXPECT_EQ(text("crewNameField"), QString());  // a new dialog starts empty
    // The field is still empty, so this confirmation must not close the dialog.
    click("createCrewConfirm");
    settle();
    EXPECT_NE(find("createCrewDialog"), nullptr);
    type("crewNameField", QStringLiteral(" Cuadrilla Este "));
    click("createCrewConfirm");
    ASSERT_TRUE(waitGone("createCrewDialog"));
    ASSERT_TRUE(waitUntil([&] { return settled() && team().crews.size() == 3; }));
    // c100 is the first id the service gives out, so neither the escaped dialog nor the blank
    // confirmation created a crew.
    EXPECT_EQ(team().crews.last().id, QStringLiteral("c100"));
    EXPECT_EQ(team().crews.last().name, QStringLiteral("Cuadrilla Este"));
}

TEST_F(TeamScreens, AssigningKeepsSupervisorsWhoAreNoLongerCandidates) {
    auto vm = open();
    // "u11" leads "c1"; once inactive it is no candidate, yet saving keeps it.
    vm->setUserActive(QStringLiteral("u11"), false);
    // Index 1 is u11 in the service's order. Waiting for the flag ensures that the dialog below is
    // built from the reloaded users.
    ASSERT_TRUE(waitUntil([&] { return settled() && !team().users.at(1).active; }));
    tap("crewsTab");
    ASSERT_TRUE(waitFor("crewRow_c1"));
    auto* row = qobject_cast<QQuickItem*>(find("crewRow_c1"));
    // Each crew row has its own assignButton, so the search is limited to the row of c1. Emitting
    // the signal runs the button's handler without pointer events.
    QMetaObject::invokeMethod(findIn(row, QStringLiteral("assignButton")), "clicked");
    ASSERT_TRUE(waitFor("assignDialog"));
    EXPECT_EQ(find("candidate_u11"), nullptr);
    ASSERT_NE(find("candidate_u13"), nullptr);
    // The candidate is read with its user name: "Sofía Navarro @snavarro".
    EXPECT_EQ(accessibilityOf({"Asignar supervisores", "Sofía Navarro @snavarro", "Guardar", "Cancelar"}), std::string());
    snapshot("team-assign-dialog");
    // Nothing was ticked. The selection began as the crew's current ids, {u11}, and is saved as it
    // stands, although u11 has no row in the dialog.
    click("assignSave");
    ASSERT_TRUE(waitGone("assignDialog"));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(crew("c1")->supervisorIds, QStringList{QStringLiteral("u11")});

    // Ticking "u13" adds it after the kept one; the names follow the user list.
    vm->beginAssign(QStringLiteral("c2"));
    vm->setAssignSelected(QStringLiteral("u13"), true);
    vm->saveAssign();
    // c2 starts without supervisors, so a non-empty list proves that the saved change has been
    // loaded back.
    ASSERT_TRUE(waitUntil([&] { return settled() && !crew("c2")->supervisorIds.isEmpty(); }));
    vm->beginAssign(QStringLiteral("c2"));
    vm->setAssignSelected(QStringLiteral("u11"), true);  // not offered, but still assignable by id
    // The selection holds the crew's saved id first and then the one just added, whatever their
    // order in the user list.
    EXPECT_EQ(vm->assignSelection(), (QStringList{QStringLiteral("u13"), QStringLiteral("u11")}));
    vm->saveAssign();
    ASSERT_TRUE(waitUntil([&] { return settled() && crew("c2")->supervisorIds.size() == 2; }));
    // The ids were saved as u13, u11, but the names come in user list order: Lucía Herrera (u11)
    // before Sofía Navarro (u13).
    EXPECT_EQ(crew("c2")->supervisorNames, (QStringList{QStringLiteral("Lucía Herrera"), QStringLiteral("Sofía Navarro")}));
}

TEST_F(TeamScreens, AssignDialogWithoutCandidatesShowsTheExplanation) {
    auto vm = open();
    vm->setUserActive(QStringLiteral("u11"), false);
    vm->setUserActive(QStringLiteral("u13"), false);
    // Both supervisors of the starting team, at indexes 1 and 3, must be seen as inactive, since
    // either one would still be offered as a candidate.
    ASSERT_TRUE(waitUntil([&] { return settled() && !team().users.at(1).active && !team().users.at(3).active; }));
    tap("crewsTab");
    ASSERT_TRUE(waitFor("crewRow_c1"));
    // It does not matter which crew's button is found: the candidates depend on the users alone.
    click("assignButton");
    ASSERT_TRUE(waitFor("assignEmpty"));
    EXPECT_EQ(text("assignEmpty"), QStringLiteral("No hay supervisores disponibles. Marca usuarios como supervisor primero."));
    snapshot("team-assign-dialog-empty");
    // Escape is no answer: nothing is sent.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("assignDialog"));
    settle();
    EXPECT_EQ(teamBloc->runningHandlers(), 0);
    // Closing the dialog also empties the selection held by the view model, so nothing is carried
    // into a later opening.
    EXPECT_EQ(vm->assignSelection(), QStringList());
}

// Two quick toggles both reach the service, in the order they were made, and
// the screen ends with what the service answered last, even when the first
// answer arrives after the second.
TEST_F(TeamScreens, TwoQuickTogglesEndWithTheLastAnswerOnScreen) {
    auto reordering = std::make_shared<ReorderingTeam>();
    // Put in place before open(), so the page's first load already goes through it. The local
    // pointer keeps the concrete type, which the test needs to read the recorded calls.
    teamRemote = reordering;
    auto vm = open();
    ASSERT_TRUE(waitFor("userRow_u10"));
    auto* row = qobject_cast<QQuickItem*>(find("userRow_u10"));
    auto* toggle = findIn(row, QStringLiteral("activeSwitch"));
    ASSERT_NE(toggle, nullptr);
    // "toggle" flips the switch but does not emit "toggled", which Qt Quick Controls keeps for
    // interaction by the user. The test therefore emits it by hand to run the handler that sends
    // the change.
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    // The call count rules out the moment before both changes were sent, when the page is still
    // settled from its first load.
    ASSERT_TRUE(waitUntil([&] { return reordering->state->calls.size() == 2 && settled(); }));
    EXPECT_EQ(reordering->state->calls, (QList<std::pair<QString, bool>>{{QStringLiteral("u10"), false},
                                                                        {QStringLiteral("u10"), true}}));
    // The first change was answered last: the service holds it, and so does the screen.
    EXPECT_FALSE(team().users.at(0).active);
    ASSERT_TRUE(waitFor("userRow_u10"));
    // Looked up again after the reloads instead of relying on the earlier pointer, whose delegate
    // may have been replaced.
    row = qobject_cast<QQuickItem*>(find("userRow_u10"));
    EXPECT_FALSE(findIn(row, QStringLiteral("activeSwitch"))->property("checked").toBool());
    EXPECT_EQ(texts("userStatus").first(), QStringLiteral("@amolina · Inactivo"));
}

TEST_F(TeamScreens, EachNewErrorShowsRetryAndARedSnackBar) {
    teamRemote = std::make_shared<UnreachableTeam>();
    // open() is not used here because it waits for a loaded team, which this service never
    // delivers.
    ASSERT_NE(window(), nullptr);
    openTeam(screens());
    ASSERT_TRUE(waitFor("teamError"));
    EXPECT_EQ(text("errorMessage"), QStringLiteral("Sin conexión a internet"));
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_TRUE(messages.isError());
    EXPECT_EQ(messages.text(), QStringLiteral("Sin conexión a internet"));
    snapshot("team-error");
    // "Reintentar" loads again: the same error, announced again.
    messages.removeAll();
    // The earlier message was removed first, so showing() can only become true again through a
    // newly announced one.
    click("retryButton");
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_EQ(messages.text(), QStringLiteral("Sin conexión a internet"));
}

// The name fields take the keyboard when their dialog opens, and words start
// with capitals as they are typed; the user name is left as typed.
TEST_F(TeamScreens, NameFieldsHaveTheFocusAndStartWordsWithCapitals) {
    auto vm = open();
    // A null tab means the page stays on the users tab, where it opens, so that case has to come
    // first. The double space in the second case checks that spaces are kept as typed and that the
    // word after them still gets its capital.
    const struct {
        const char* tab;
        const char* dialog;
        const char* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {nullptr, "createUserDialog", "userNameField", "marta gil", "Marta Gil"},
        {"crewsTab", "createCrewDialog", "crewNameField", "cuadrilla  este", "Cuadrilla  Este"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        if (c.tab) tap(c.tab);
        click("createButton");
        ASSERT_TRUE(waitFor(c.dialog));
        auto* field = qobject_cast<QQuickItem*>(find(c.field));
        ASSERT_NE(field, nullptr);
        // Key events go to the focused item, so typing before the dialog has given the field its
        // focus would lose the first letters.
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        typeKeys(win(), QString::fromUtf8(c.typed));
        EXPECT_EQ(text(c.field), QString::fromUtf8(c.shown));
        // Only this dialog has a second field. Tab must lead to it, and "marta.gil" must stay in
        // lower case there.
        if (QString::fromLatin1(c.dialog) == QStringLiteral("createUserDialog")) {
            key(Qt::Key_Tab);
            typeKeys(win(), QStringLiteral("marta.gil"));
            EXPECT_EQ(text("userUsernameField"), QStringLiteral("marta.gil"));
        }
        // Closes the dialog without an answer, so the next case starts from the plain page with
        // nothing created.
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitGone(c.dialog));
    }
}

namespace {

// The starting team, whose changes to a user's state are all refused.
struct RefusingToggles : TeamRemoteDatasourceMock {
    RefusingToggles() : TeamRemoteDatasourceMock(TeamMockOptions{5ms, 5ms, 5ms}) {}
    QCoro::Task<> setUserActive(QString, bool) override { return _refuse(); }
    // The pause leaves time to see the switch in its requested position before the refusal
    // arrives. Thrown inside a coroutine, the exception reaches the caller when the task is
    // awaited, not at the call.
    static QCoro::Task<> _refuse() {
        auto waiting = pauseFor(5ms);
        co_await waiting;
        throw NetworkException();
    }
};

// The delegates of the users' list, by user row name.
QHash<QString, QPointer<QQuickItem>> userRows(QQuickItem* list) {
    // QPointer turns null when its item is destroyed, so a map taken earlier can later tell a
    // surviving delegate from a deleted one.
    QHash<QString, QPointer<QQuickItem>> rows;
    // A view's content item can have children that are not rows, so the object name decides which
    // are kept.
    for (auto* item : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (item->objectName().startsWith(QStringLiteral("userRow_"))) rows.insert(item->objectName(), item);
    return rows;
}

}  // namespace

// A reload that brings the same users keeps every row's delegate; a toggled
// user changes only its own row.
TEST_F(TeamScreens, AReloadKeepsTheDelegatesOfTheUsersThatStay) {
    auto vm = open();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(waitFor("userRow_u13"));
    auto* list = qobject_cast<QQuickItem*>(find("usersList"));
    ASSERT_NE(list, nullptr);
    const auto first = userRows(list);
    ASSERT_EQ(first.size(), 4);
    // Compares the present delegates with those in "first" by identity: an equal looking row built
    // anew would fail. Run after each change.
    const auto stayed = [&] {
        // A delegate the view let go of is deleted later: now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto now = userRows(list);
        for (auto it = first.begin(); it != first.end(); ++it) {
            EXPECT_FALSE(it.value().isNull()) << qPrintable(it.key()) << ": its delegate was destroyed";
            EXPECT_EQ(now.value(it.key()), it.value()) << qPrintable(it.key());
        }
    };

    vm->reload();
    ASSERT_TRUE(waitUntil([&] { return settled() && vm->phase() == TeamViewModel::Phase::Loaded; }));
    stayed();

    QList<QModelIndex> changed;
    // The view model is the connection's context, so the connection ends with it.
    QObject::connect(vm->usersModel(), &QAbstractItemModel::dataChanged, vm.data(),
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // The signal reports a range of rows, which is unfolded into one index
                         // per row: a range from 2 to 2 adds a single entry.
                         for (int row = from.row(); row <= to.row(); ++row) changed.append(from.siblingAtRow(row));
                     });
    // u12 is the inactive user of the starting team, so switching it on is a real change, and its
    // row is index 2.
    vm->setUserActive(QStringLiteral("u12"), true);
    ASSERT_TRUE(waitUntil([&] { return settled() && team().users.at(2).active; }));
    stayed();
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(changed.isEmpty());
    for (const auto& index : changed) EXPECT_EQ(index.row(), 2) << "a row other than the toggled one changed";
    EXPECT_EQ(texts("userStatus").at(2).toStdString(), "@portega · Activo");
}

// The switch a user toggles shows the row's real state again when the
// change is refused, and after the page is loaded again.
TEST_F(TeamScreens, ARefusedToggleShowsTheOldStateAgain) {
    teamRemote = std::make_shared<RefusingToggles>();
    auto vm = open();
    ASSERT_TRUE(waitFor("userRow_u10"));
    auto* toggle = findIn(qobject_cast<QQuickItem*>(find("userRow_u10")), QStringLiteral("activeSwitch"));
    ASSERT_NE(toggle, nullptr);
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    // What was asked shows while the change is on its way.
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Waits for the error phase because settled() requires a loaded team.
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == TeamViewModel::Phase::Error; }));
    // This is the same switch as before: it must go back by itself, without a reload.
    EXPECT_TRUE(toggle->property("checked").toBool());

    click("retryButton");
    ASSERT_TRUE(waitUntil([&] { return settled() && vm->phase() == TeamViewModel::Phase::Loaded; }));
    ASSERT_TRUE(waitFor("userRow_u10"));
    toggle = findIn(qobject_cast<QQuickItem*>(find("userRow_u10")), QStringLiteral("activeSwitch"));
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(texts("userStatus").first(), QStringLiteral("@amolina · Activo"));
}

// A candidate ticked and then dropped with "Cancelar" is unticked when the
// dialog opens again: its row stays, with the selection of the new opening.
TEST_F(TeamScreens, ATickDroppedByCancelIsGoneWhenTheDialogOpensAgain) {
    auto vm = open();
    tap("crewsTab");
    ASSERT_TRUE(waitFor("crewRow_c2"));
    // Answers whether the candidate's box appeared, so the caller can assert on it. c2 has no
    // supervisors, so the box is expected to start unticked each time.
    const auto openAssign = [&] {
        auto* row = qobject_cast<QQuickItem*>(find("crewRow_c2"));
        QMetaObject::invokeMethod(findIn(row, QStringLiteral("assignButton")), "clicked");
        return waitFor("candidate_u13");
    };
    ASSERT_TRUE(openAssign());
    auto* box = find("candidate_u13");
    EXPECT_FALSE(box->property("checked").toBool());
    QMetaObject::invokeMethod(box, "toggle");
    // Emitted by hand, as a programmatic toggle does not emit it, so that the tick reaches the
    // view model and there is a selection for the cancel to drop.
    QMetaObject::invokeMethod(box, "toggled");
    EXPECT_TRUE(box->property("checked").toBool());
    click("assignCancel");
    ASSERT_TRUE(waitGone("assignDialog"));

    ASSERT_TRUE(openAssign());
    EXPECT_FALSE(find("candidate_u13")->property("checked").toBool());
    // The box and the view model are checked separately, since an unticked box could still hide a
    // leftover id that saving would send.
    EXPECT_EQ(vm->assignSelection(), QStringList());
}
