#pragma once

#include <QString>

#include <memory>

namespace vxgo {

class AppDatabase;
class Clock;
class MessageArea;
class OutboxReplayer;
class PageNavigator;
class WorkOrderRemoteDatasourceMock;
class WorkOrdersBloc;
struct WorkOrderScreens;

// The work-order feature of one signed-in session: the local store, the
// service's substitute (one object, shared by the repository and the
// engine's replayer), the repository, the use cases and the machine.
class WorkOrdersSession {
public:
    struct Needs {
        AppDatabase* database = nullptr;  // outlives the session
        QString tenantId;
        QString userId;                   // decimal text
        std::shared_ptr<const Clock> clock;
    };

    explicit WorkOrdersSession(const Needs& needs);
    ~WorkOrdersSession();
    WorkOrdersSession(const WorkOrdersSession&) = delete;
    WorkOrdersSession& operator=(const WorkOrdersSession&) = delete;

    std::shared_ptr<OutboxReplayer> replayer() const;
    std::shared_ptr<WorkOrderScreens> screens(MessageArea* messages, PageNavigator* navigator) const;
    std::shared_ptr<WorkOrdersBloc> bloc() const { return _bloc; }
    // Closes the machine; idempotent.
    void close();

private:
    AppDatabase* _database;
    std::shared_ptr<WorkOrderRemoteDatasourceMock> _remote;
    std::shared_ptr<WorkOrdersBloc> _bloc;
};

}  // namespace vxgo
