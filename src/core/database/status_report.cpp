#include "core/database/status_report.h"

#include "core/database/app_database.h"

#include <QTextStream>

namespace vxgo {

namespace {

struct Snapshot {
    QString path;
    int version = 0;
    QList<QPair<QString, qint64>> counts;
    QList<QPair<QString, qint64>> byStatus;
    QList<OutboxTableData> stuck;
};

template <class... T>
void countAll(SqlConnection& c, Snapshot& s) {
    (s.counts.append({QString::fromLatin1(T::name), TableOps<T>{c}.count()}), ...);
}

}  // namespace

QCoro::Task<QString> databaseStatusReport(AppDatabase& database) {
    const Snapshot s = co_await database.transaction([](SqlConnection& c) {
        Snapshot s;
        s.path = c.path();
        s.version = c.userVersion();
        countAll<SitesTable, CheckInPointsTable, AttendanceRecordsTable, WorkOrdersTable,
                 WorkOrderItemsTable, OutboxTable>(c, s);
        for (const auto& row :
             c.query("SELECT \"status\", count(*) FROM \"outbox_table\" GROUP BY \"status\" ORDER BY \"status\""))
            s.byStatus.append({std::get<QString>(row.at(0)), std::get<qint64>(row.at(1))});
        s.stuck = TableOps<OutboxTable>{c}.select(OutboxTable::status.notEquals(QStringLiteral("pending")),
                                                  {OutboxTable::id.asc()});
        return s;
    });

    QString text;
    QTextStream out(&text);
    out << "Database: " << s.path << "\n";
    out << "Schema version: " << s.version << "\n";
    out << "Rows per table:\n";
    for (const auto& [name, n] : s.counts) out << "  " << name << ": " << n << "\n";
    out << "Outbox entries by status:\n";
    if (s.byStatus.isEmpty()) out << "  (none)\n";
    for (const auto& [status, n] : s.byStatus) out << "  " << status << ": " << n << "\n";
    if (!s.stuck.isEmpty()) {
        out << "Outbox entries not pending:\n";
        for (const auto& e : s.stuck)
            out << "  id " << e.id << "  feature " << e.feature << "  operation " << e.operation
                << "  status " << e.status << "  attempts " << e.attempts << "\n";
    }
    out.flush();
    co_return text;
}

}  // namespace vxgo
