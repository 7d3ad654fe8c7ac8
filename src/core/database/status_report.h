#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vxgo {

class AppDatabase;

// A plain-text summary of the local database for support staff: its path,
// schema version, the rows of each table, the outbox by status and every
// outbox entry that is not pending.
QCoro::Task<QString> databaseStatusReport(AppDatabase& database);

}  // namespace vxgo
