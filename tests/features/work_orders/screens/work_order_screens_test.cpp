// The work-order list and detail screens, with both dialogs, over the real
// state machine and use cases on a repository the test sets.

#include "features/work_orders/domain/work_order_use_cases.h"
#include "features/work_orders/presentation/ui/work_order_detail_view_model.h"
#include "features/work_orders/presentation/ui/work_order_list_view_model.h"
#include "features/work_orders/presentation/ui/work_order_status_style.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "screens_fixture.h"
#include "app/window_driver.h"

#include <QPointer>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Texts are decoded as UTF-8 because the samples have accents. The quantity comes last, so a row
// that sets it has to pass the notes too, if only as nullopt.
WorkOrderItem woItem(const char* id, const char* order, const char* description, ItemStatus status,
                     std::optional<QString> notes = std::nullopt, qint64 quantity = 1) {
    return WorkOrderItem{QString::fromUtf8(id), QString::fromUtf8(order), QString::fromUtf8(description), quantity,
                         status, std::move(notes)};
}

// Tenant, site and assignee are the same for all orders, and each is due at 17:00 local time on
// the given day.
WorkOrder wo(const char* id, const char* title, WorkOrderStatus status, QDate due, QList<WorkOrderItem> items,
             std::optional<QString> notes = std::nullopt) {
    WorkOrder o;
    o.id = QString::fromUtf8(id);
    o.tenantId = QStringLiteral("t1");
    o.title = QString::fromUtf8(title);
    o.siteId = QStringLiteral("s1");
    o.assignedToId = QStringLiteral("7");
    o.status = status;
    o.dueDate = QDateTime(due, QTime(17, 0));
    o.notes = std::move(notes);
    o.items = std::move(items);
    return o;
}

// Orders kept in memory; every change applies at once unless `failure` is
// set, which fails the next change.
struct FakeWorkOrders : WorkOrderRepository {
    // Tests also edit this list directly. Reads hand out a copy, so the screens show such an edit
    // only after the next load.
    QList<WorkOrder> orders;
    QString failure;
    QString loadFailure;  // every read fails while set
    // What the last successful completeItem was given. It is nullopt before any call as well as
    // after one without notes, so a test has to check `completedItems` too.
    std::optional<QString> lastNotes;
    QString lastReason;
    int completedItems = 0;

    // The pointer goes into `orders` and is good until that list changes. It is null for an
    // unknown id; the changes below then skip the update and still report success.
    WorkOrder* find(const QString& id) {
        for (auto& o : orders)
            if (o.id == id) return &o;
        return nullptr;
    }
    // Only looks at `failure` and leaves it set. Every change asks this first and calls outcome()
    // last: the other way round the failure would be used up and the change applied although it is
    // reported as failed.
    bool failing() {
        if (failure.isEmpty()) return false;
        return true;
    }
    Result<void> outcome() {
        if (failure.isEmpty()) return Result<void>::success();
        // Copied first, because the member is cleared before the result is built. The clearing is
        // what makes a failure count for one change only.
        const QString message = failure;
        failure.clear();
        return Result<void>::failure(CacheFailure{message});
    }

    QCoro::Task<Result<QList<WorkOrder>>> getMyOrders() override {
        // The pause makes the call finish later and not inside the caller, so the screens go
        // through their waiting states. `loadFailure` is read after it, so the value at that
        // moment decides.
        co_await pauseFor(5ms);
        if (!loadFailure.isEmpty()) co_return Result<QList<WorkOrder>>::failure(ServerFailure{loadFailure});
        co_return Result<QList<WorkOrder>>::success(orders);
    }
    QCoro::Task<Result<void>> startOrder(QString orderId) override {
        co_await pauseFor(5ms);
        // The status the order has now is not checked, here or in the other changes: which change
        // is allowed is left to the code under test.
        if (!failing())
            if (auto* o = find(orderId)) o->status = WorkOrderStatus::inProgress;
        co_return outcome();
    }
    QCoro::Task<Result<void>> completeItem(QString itemId, std::optional<QString> notes) override {
        co_await pauseFor(5ms);
        if (!failing()) {
            // Only the item's id is given, so all orders are searched. The order's own status
            // stays as it is, even when its last item is installed.
            for (auto& o : orders)
                for (auto& i : o.items)
                    if (i.id == itemId) {
                        i.status = ItemStatus::installed;
                        i.notes = notes;
                    }
            lastNotes = notes;
            ++completedItems;
        }
        co_return outcome();
    }
    QCoro::Task<Result<void>> completeOrder(QString orderId) override {
        co_await pauseFor(5ms);
        if (!failing())
            if (auto* o = find(orderId)) o->status = WorkOrderStatus::completed;
        co_return outcome();
    }
    QCoro::Task<Result<void>> reportBlockage(QString orderId, QString reason) override {
        co_await pauseFor(5ms);
        if (!failing()) {
            if (auto* o = find(orderId)) o->status = WorkOrderStatus::blocked;
            // The reason is kept here alone; the order itself records just that it is blocked.
            lastReason = reason;
        }
        co_return outcome();
    }
};

struct WorkOrderScreensTest : SessionScreens {
    std::shared_ptr<FakeWorkOrders> repository = std::make_shared<FakeWorkOrders>();
    std::shared_ptr<WorkOrdersBloc> bloc;

    void SetUp() override {
        SessionScreens::SetUp();
        const QDate day(2026, 3, 12);
        // Every status occurs, and "in progress" twice: wo2 with items still to install, wo3 with
        // all of them installed. The due dates run over the month's end: day 12 plus 20 is 1
        // April, plus 30 is 11 April.
        repository->orders = {
            wo("wo1", "Instalación de gabinetes", WorkOrderStatus::pending, day,
               {woItem("i11", "wo1", "Gabinete alto", ItemStatus::pending, std::nullopt, 2),
                woItem("i12", "wo1", "Gabinete bajo", ItemStatus::pending)},
               QStringLiteral("Llevar escalera")),
            wo("wo2", "Cableado del local 12", WorkOrderStatus::inProgress, day.addDays(1),
               {woItem("i21", "wo2", "Tomacorrientes", ItemStatus::installed, QStringLiteral("Sin novedad")),
                woItem("i22", "wo2", "Interruptores", ItemStatus::pending),
                woItem("i23", "wo2", "Lámparas", ItemStatus::pending, std::nullopt, 6)}),
            wo("wo3", "Puertas de vidrio", WorkOrderStatus::inProgress, day.addDays(2),
               {woItem("i31", "wo3", "Puerta principal", ItemStatus::installed),
                woItem("i32", "wo3", "Puerta lateral", ItemStatus::installed)}),
            wo("wo4", "Señalización", WorkOrderStatus::completed, day.addDays(20),
               {woItem("i41", "wo4", "Letrero", ItemStatus::installed)}),
            wo("wo5", "Aire acondicionado", WorkOrderStatus::blocked, day.addDays(30),
               {woItem("i51", "wo5", "Unidad exterior", ItemStatus::pending)}),
        };
    }
    void TearDown() override {
        // The screens go first, as they hold pointers to the fixture's messages and navigator.
        // Then running handlers are let finish, since they still use the bloc and the repository.
        // The bloc is null if the test never asked for the screens.
        engine.reset();
        if (bloc) waitUntil([&] { return bloc->runningHandlers() == 0; });
        SessionScreens::TearDown();
    }

    WorkOrderScreensPtr woScreens() {
        // Made on first use and then kept, so all the screens of a test share one state and the
        // test can add events to it directly.
        if (!bloc) bloc = WorkOrdersBloc::create<WorkOrdersBloc>(std::make_shared<WorkOrderUseCases>(repository));
        auto s = std::make_shared<WorkOrderScreens>();
        s->bloc = bloc;
        s->messages = &messages;
        s->navigator = &navigator;
        return s;
    }
    // A failed load or change leaves another state than WorkOrdersLoaded, so this stays false
    // until a load succeeds.
    bool settled() const {
        return std::holds_alternative<WorkOrdersLoaded>(bloc->state()) && bloc->runningHandlers() == 0;
    }
    // Opens the window, shows the list and waits for the first load, so whatever the repository
    // should answer has to be set before. The result is a QPointer: it turns null by itself when
    // the view model is destroyed.
    QPointer<WorkOrderListViewModel> openList() {
        EXPECT_NE(window(1024, 720, false), nullptr);
        openWorkOrders(woScreens());
        EXPECT_TRUE(waitFor("workOrderListPage"));
        EXPECT_TRUE(waitUntil([&] { return settled(); }));
        auto* page = find("workOrderListPage");
        return page ? qobject_cast<WorkOrderListViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    }
    // Gets to the detail through the list's own open(), which needs the list page to be there, and
    // gives back the view model of the page that opened.
    QPointer<WorkOrderDetailViewModel> openDetail(const char* id) {
        auto list = openList();
        EXPECT_TRUE(waitFor("workOrderListPage"));
        list->open(QString::fromUtf8(id));
        EXPECT_TRUE(waitFor("workOrderDetailPage"));
        auto* page = find("workOrderDetailPage");
        return page ? qobject_cast<WorkOrderDetailViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    }
};

}  // namespace

// Colours are written as 0xAARRGGBB and compared with their alpha: 0xFF6B7280 is opaque, with red
// 6B, green 72 and blue 80.
TEST(WorkOrderStatusStyle, LabelsAndColours) {
    struct Case {
        WorkOrderStatus status;
        const char* label;
        QRgb text, background;
    } cases[] = {{WorkOrderStatus::pending, "Pendiente", 0xFF6B7280, 0xFFF3F4F6},
                 {WorkOrderStatus::inProgress, "En progreso", 0xFFC2410C, 0xFFFFEDE7},
                 {WorkOrderStatus::completed, "Completada", 0xFF16A34A, 0xFFF0FDF4},
                 {WorkOrderStatus::blocked, "Bloqueada", 0xFFB91C1C, 0xFFFEF2F2}};
    for (const auto& c : cases) {
        const auto style = workOrderStatusStyle(c.status);
        EXPECT_EQ(style.label, QString::fromUtf8(c.label));
        EXPECT_EQ(style.text.rgba(), c.text) << c.label;
        EXPECT_EQ(style.background.rgba(), c.background) << c.label;
    }
}

TEST_F(WorkOrderScreensTest, TheListShowsEachOrdersCountsDueDateAndChip) {
    auto list = openList();
    ASSERT_TRUE(list);
    // Waits for the last card, so that all five are there before the texts are collected.
    ASSERT_TRUE(waitFor("orderCard_wo5"));
    EXPECT_EQ(texts("orderTitle").size(), 5);
    // Items are counted as lines, not by quantity: the six "Lámparas" of wo2 are one item, so with
    // one line of three installed it shows 1/3. The cards keep the repository's order.
    EXPECT_EQ(texts("orderItems"), (QStringList{QStringLiteral("0/2 ítems"), QStringLiteral("1/3 ítems"),
                                                QStringLiteral("2/2 ítems"), QStringLiteral("1/1 ítems"),
                                                QStringLiteral("0/1 ítems")}));
    EXPECT_EQ(texts("orderDue").first(), QStringLiteral("Vence 12 mar"));
    EXPECT_EQ(texts("statusChipLabel"), (QStringList{QStringLiteral("Pendiente"), QStringLiteral("En progreso"),
                                                     QStringLiteral("En progreso"), QStringLiteral("Completada"),
                                                     QStringLiteral("Bloqueada")}));
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Órdenes de servicio"));
    EXPECT_EQ(accessibilityOf({"Actualizar", "Volver", "Cableado del local 12", "1/3 ítems"}), std::string());
    snapshot("work-orders-list");
    win()->resize(360, 720);
    snapshot("work-orders-list-360");
}

TEST_F(WorkOrderScreensTest, NoOrdersShowsTheEmptyText) {
    // Has to come before openList(), whose first load reads the list. An empty list still counts
    // as loaded, so the wait in there ends normally.
    repository->orders.clear();
    openList();
    ASSERT_TRUE(waitFor("ordersEmpty"));
    EXPECT_EQ(text("ordersEmpty"), QStringLiteral("No tienes órdenes asignadas"));
    snapshot("work-orders-empty");
}

TEST_F(WorkOrderScreensTest, AFailedLoadShowsRetry) {
    repository->loadFailure = QStringLiteral("No se pudieron cargar las órdenes");
    // Opened by hand, because openList() waits for a successful load and none can come while
    // `loadFailure` is set.
    EXPECT_NE(window(1024, 720, false), nullptr);
    openWorkOrders(woScreens());
    ASSERT_TRUE(waitFor("ordersError"));
    EXPECT_EQ(text("errorMessage"), QStringLiteral("No se pudieron cargar las órdenes"));
    EXPECT_EQ(accessibilityOf({"Reintentar"}), std::string());
    snapshot("work-orders-error");
    // Cleared before the click, as the retry reads the repository again and would fail the same
    // way.
    repository->loadFailure.clear();
    click("retryButton");
    ASSERT_TRUE(waitFor("orderCard_wo1"));
}

TEST_F(WorkOrderScreensTest, TheDetailOffersWhatTheStatusAllows) {
    // Each row is an order and what its page offers. A pending order (wo1) can be started but has
    // no install buttons yet. wo2 is in progress with one of three items installed, which gives
    // two buttons and the hint. wo3 has all its items, so completing is enabled. A blocked order
    // can be reported again; a completed one offers nothing.
    struct Case {
        const char* id;
        const char* installed;
        bool start, block, complete, hint;
        int installButtons, installedLabels;
    } cases[] = {
        {"wo1", "0/2 ítems instalados", true, true, false, false, 0, 0},
        {"wo2", "1/3 ítems instalados", false, true, false, true, 2, 1},
        {"wo3", "2/2 ítems instalados", false, true, true, false, 0, 2},
        {"wo4", "1/1 ítems instalados", false, false, false, false, 0, 1},
        {"wo5", "0/1 ítems instalados", false, true, false, false, 0, 0},
    };
    // One list serves all rows: each pass opens an order from it and comes back with Escape.
    auto list = openList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        list->open(QString::fromUtf8(c.id));
        ASSERT_TRUE(waitFor("detailTitle"));
        EXPECT_EQ(text("detailInstalled"), QString::fromUtf8(c.installed));
        EXPECT_EQ(find("startButton") != nullptr, c.start);
        EXPECT_EQ(find("blockButton") != nullptr, c.block);
        ASSERT_NE(find("completeButton"), nullptr);  // always shown
        EXPECT_EQ(find("completeButton")->property("enabled").toBool(), c.complete);
        EXPECT_EQ(find("completeHint") != nullptr, c.hint);
        EXPECT_EQ(texts("installButton").size(), c.installButtons);
        EXPECT_EQ(texts("installedLabel").size(), c.installedLabels);
        if (c.hint) {
            EXPECT_EQ(text("completeHint"), QStringLiteral("Instala todos los ítems para poder completar la orden."));
        }
        EXPECT_EQ(accessibilityOf({"Orden de servicio", "Completar orden"}), std::string());
        snapshot(QStringLiteral("work-order-detail-%1").arg(QString::fromUtf8(c.id)));
        key(Qt::Key_Escape);
        // The next order is opened only once the list is back, so the lookups cannot find the page
        // just left.
        ASSERT_TRUE(waitFor("workOrderListPage"));
    }
}

TEST_F(WorkOrderScreensTest, DetailShowsNotesAndItemLines) {
    openDetail("wo1");
    ASSERT_TRUE(waitFor("detailNotes"));
    EXPECT_EQ(text("detailNotes"), QStringLiteral("Llevar escalera"));
    EXPECT_EQ(texts("itemSubtitle"), (QStringList{QStringLiteral("Cantidad: 2"), QStringLiteral("Cantidad: 1")}));
    click("startButton");
    // The repository changes before the bloc has finished, so the wait asks for both: the new
    // status stored, and the orders loaded again with no handler running.
    ASSERT_TRUE(waitUntil([&] { return settled() && repository->orders.at(0).status == WorkOrderStatus::inProgress; }));
    ASSERT_TRUE(waitFor("installButton"));
    // Starting the order is what brings the buttons: both items were pending before and had none.
    EXPECT_EQ(texts("installButton").size(), 2);
}

TEST_F(WorkOrderScreensTest, InstallDialogSendsTrimmedNotesOrNone) {
    auto vm = openDetail("wo2");
    ASSERT_TRUE(waitFor("itemTile_i22"));
    // The first line is i21, which has notes, so they follow the quantity; a line without notes
    // shows the quantity alone.
    EXPECT_EQ(texts("itemSubtitle").first(), QStringLiteral("Cantidad: 1 · Sin novedad"));
    auto* tile = qobject_cast<QQuickItem*>(find("itemTile_i22"));
    // Both pending items have a button of this name, so it is looked up inside the tile. Its
    // clicked signal is raised directly, without a mouse.
    QMetaObject::invokeMethod(findIn(tile, QStringLiteral("installButton")), "clicked");
    ASSERT_TRUE(waitFor("installDialog"));
    EXPECT_EQ(text("installDescription"), QStringLiteral("Interruptores"));
    EXPECT_EQ(accessibilityOf({"Instalar ítem", "Notas (opcional)", "Instalar", "Cancelar"}), std::string());
    snapshot("work-order-install-dialog");
    // The notes field was left empty, which has to arrive as no notes at all and not as an empty
    // text.
    click("installConfirm");
    ASSERT_TRUE(waitGone("installDialog"));
    ASSERT_TRUE(waitUntil([&] { return settled() && repository->completedItems == 1; }));
    EXPECT_EQ(repository->lastNotes, std::nullopt);

    ASSERT_TRUE(waitFor("itemTile_i23"));
    // Looked up again, since the reload after the first installation may have replaced the tiles.
    tile = qobject_cast<QQuickItem*>(find("itemTile_i23"));
    QMetaObject::invokeMethod(findIn(tile, QStringLiteral("installButton")), "clicked");
    ASSERT_TRUE(waitFor("installNotes"));
    find("installNotes")->setProperty("text", QStringLiteral("  colgadas \n"));
    // Escape is no answer.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("installDialog"));
    // Gives a call sent by mistake the time to arrive; without it the count could be read too
    // early and still be 1.
    settle();
    EXPECT_EQ(repository->completedItems, 1);
    QMetaObject::invokeMethod(findIn(tile, QStringLiteral("installButton")), "clicked");
    ASSERT_TRUE(waitFor("installNotes"));
    // Typed again, because the earlier text went with the closed dialog. The spaces and the line
    // break at the ends must be gone when it is sent.
    find("installNotes")->setProperty("text", QStringLiteral("  colgadas \n"));
    click("installConfirm");
    ASSERT_TRUE(waitUntil([&] { return settled() && repository->completedItems == 2; }));
    EXPECT_EQ(repository->lastNotes, QStringLiteral("colgadas"));
    // Every item installed: "Completar orden" is enabled, the hint gone.
    ASSERT_TRUE(waitFor("completeButton"));
    // With i21 installed from the start and i22 and i23 added here, all three items are done.
    EXPECT_TRUE(vm->canComplete());
    EXPECT_EQ(find("completeHint"), nullptr);
}

TEST_F(WorkOrderScreensTest, BlockageNeedsAReason) {
    openDetail("wo1");
    ASSERT_TRUE(waitFor("blockButton"));
    click("blockButton");
    ASSERT_TRUE(waitFor("blockageDialog"));
    // Spaces alone count as no reason: the error appears, the dialog stays open and nothing is
    // sent.
    find("blockageReason")->setProperty("text", QStringLiteral("   "));
    click("blockageConfirm");
    ASSERT_TRUE(waitFor("blockageError"));
    EXPECT_EQ(text("blockageError"), QStringLiteral("El motivo es obligatorio"));
    EXPECT_NE(find("blockageDialog"), nullptr);
    EXPECT_EQ(accessibilityOf({"Reportar bloqueo", "Motivo del bloqueo", "El motivo es obligatorio", "Reportar"}),
              std::string());
    snapshot("work-order-blockage-dialog");
    // The error stays while the reason is typed.
    find("blockageReason")->setProperty("text", QStringLiteral(" Falta material "));
    // Lets the page react to the new text first, so that an error that vanished on typing would be
    // noticed.
    settle();
    EXPECT_NE(find("blockageError"), nullptr);
    click("blockageConfirm");
    ASSERT_TRUE(waitGone("blockageDialog"));
    ASSERT_TRUE(waitUntil([&] { return settled() && repository->orders.at(0).status == WorkOrderStatus::blocked; }));
    EXPECT_EQ(repository->lastReason, QStringLiteral("Falta material"));
}

TEST_F(WorkOrderScreensTest, AFailedChangeShowsARedSnackBarThenProgressUntilTheNextLoad) {
    auto vm = openDetail("wo3");
    ASSERT_TRUE(waitFor("completeButton"));
    // wo3 has both items installed, so the button is enabled and the change really goes out, to be
    // refused by the repository.
    repository->failure = QStringLiteral("No se pudo guardar el cambio");
    click("completeButton");
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_TRUE(messages.isError());
    EXPECT_EQ(messages.text(), QStringLiteral("No se pudo guardar el cambio"));
    // After a failed change the page shows progress in place of the order, and stays so until the
    // load requested at the end.
    ASSERT_TRUE(waitFor("detailLoading"));
    EXPECT_EQ(vm->phase(), WorkOrderDetailViewModel::Phase::Loading);
    snapshot("work-order-failed-change");
    // Another change that fails while the page is still in error (one
    // that overlapped, or sent from another page) is told too.
    messages.removeAll();
    // The first failure was used up by the first change, so a new one is set. With the old message
    // removed, showing() can turn true only through a new one.
    repository->failure = QStringLiteral("No se pudo iniciar la orden");
    // Sent straight to the bloc, since the page shows progress now and has no button to press.
    bloc->add(WorkOrdersStartRequested{QStringLiteral("wo3")});
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_EQ(messages.text(), QStringLiteral("No se pudo iniciar la orden"));
    EXPECT_TRUE(messages.isError());
    bloc->add(WorkOrdersLoadRequested{});
    ASSERT_TRUE(waitFor("detailTitle"));
}

TEST_F(WorkOrderScreensTest, AnOrderNoLongerListedIsNotFound) {
    auto vm = openDetail("wo2");
    ASSERT_TRUE(waitFor("detailTitle"));
    // Index 1 is wo2, the order on the page. The page learns of it only from the load that
    // follows.
    repository->orders.removeAt(1);
    bloc->add(WorkOrdersLoadRequested{});
    ASSERT_TRUE(waitFor("detailMissing"));
    EXPECT_EQ(text("detailMissing"), QStringLiteral("Orden no encontrada"));
    snapshot("work-order-missing");
}

// From the keyboard alone: the list and an order's detail in reading order,
// an order opened with Enter, each dialog's field holding the focus as it
// opens, the blockage error spoken (it takes the focus) with typing going
// back into the field, and Escape closing dialogs and pages.
TEST_F(WorkOrderScreensTest, ListDetailAndDialogsFromTheKeyboard) {
    openList();
    WindowDriver w(win());
    ASSERT_TRUE(waitFor("orderCard_wo1"));
    settle();
    // The first Tab lands on the back button. tabCycle() then names the controls from the next one
    // round to the one it started on, which is why "backButton" closes each expected chain.
    w.tab();
    EXPECT_EQ(w.focusName().toStdString(), "backButton");
    QStringList list{"refreshButton"};
    for (const char* id : {"wo1", "wo2", "wo3", "wo4", "wo5"}) list << QStringLiteral("orderCard_") + QLatin1String(id);
    list << QStringLiteral("backButton");
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), list.join(QStringLiteral(", ")).toStdString());

    // The first order, opened with Enter.
    ASSERT_TRUE(w.tabTo(QStringLiteral("orderCard_wo1")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor("workOrderDetailPage"));
    ASSERT_TRUE(waitFor("startButton"));
    settle();
    w.tab();
    EXPECT_EQ(w.focusName().toStdString(), "backButton");
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(),
              "startButton, blockButton, backButton");  // "Completar orden" waits for every item

    // The blockage dialog: its field has the keyboard; a blank reason's
    // error takes it, and typing goes back into the field.
    ASSERT_TRUE(w.tabTo(QStringLiteral("blockButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor("blockageDialog"));
    // The focus moves a little after the dialog appears, so it is waited for and not just checked.
    ASSERT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("blockageReason"); })) << w.focusName().toStdString();
    // The chain holds only the dialog's own controls: while it is open, Tab does not reach the
    // page behind.
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), "blockageCancel, blockageConfirm, blockageReason");
    // Ctrl+Return confirms from inside the field. The reason is still empty, so the error comes up
    // and takes the focus.
    w.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("blockageErrorAlert"); })) << w.focusName().toStdString();
    EXPECT_EQ(w.window()->activeFocusItem()->property("text").toString(), QStringLiteral("El motivo es obligatorio"));
    // The key is pressed while the error has the focus, yet the letter must not be lost: it ends
    // up in the field, and the focus with it.
    QTest::keyClick(win(), 'x');
    EXPECT_EQ(w.focusName().toStdString(), "blockageReason");
    EXPECT_EQ(find("blockageReason")->property("text").toString(), QStringLiteral("x"));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("blockageDialog"));
    // Closing the dialog gives the focus back to the button that opened it, so the user goes on
    // from the same place.
    EXPECT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("blockButton"); })) << w.focusName().toStdString();

    // An order with items to install: the install dialog's notes have the
    // keyboard.
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor("workOrderListPage"));
    ASSERT_TRUE(waitFor("orderCard_wo2"));
    settle();
    ASSERT_TRUE(w.tabTo(QStringLiteral("orderCard_wo2")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor("installButton"));
    settle();
    ASSERT_TRUE(w.tabTo(QStringLiteral("installButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor("installDialog"));
    ASSERT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("installNotes"); })) << w.focusName().toStdString();
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), "installCancel, installConfirm, installNotes");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("installDialog"));
    // Alt+Left leaves the page just as Escape does.
    w.key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(waitFor("workOrderListPage"));

    // An order whose items are all installed: "Completar orden" is in the
    // chain and completes the order from the keyboard.
    ASSERT_TRUE(waitFor("orderCard_wo3"));
    settle();
    ASSERT_TRUE(w.tabTo(QStringLiteral("orderCard_wo3")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor("completeButton"));
    settle();
    w.tab();
    EXPECT_EQ(w.focusName().toStdString(), "backButton");
    // Already in progress, the order has no start button; with all items installed, the complete
    // button is enabled and so takes part in the chain, unlike on wo1's page.
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), "blockButton, completeButton, backButton");
    ASSERT_TRUE(w.tabTo(QStringLiteral("completeButton")));
    w.key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return repository->find(QStringLiteral("wo3"))->status == WorkOrderStatus::completed; }));
    EXPECT_TRUE(waitGone("completeButton"));
}
