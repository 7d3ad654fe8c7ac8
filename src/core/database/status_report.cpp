#include "core/database/status_report.h"

#include "core/database/app_database.h"

#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace vxgo {

namespace {

struct Snapshot {
    QString path;
    int version = 0;
    QList<QPair<QString, qint64>> counts;
    QList<QPair<QString, qint64>> byStatus;
    QList<OutboxTableData> stuck;
    // Pending entries by the user and tenant of the row they change.
    QList<std::tuple<QString, QString, QList<qint64>>> byOwner;
};

// The owner of an entry is the user and tenant of the row it changes: the
// attendance record a check-in ("client_id") or check-out ("record_id")
// names, the work order of a work-order change (directly by "id", or
// through the item of "item_id"). The sync engine replays only the
// signed-in user's entries; on a shared device the others wait here for
// their owner.
const char* const kPendingByOwner = R"(
SELECT o."id",
       COALESCE(a."user_id", w."assigned_to_id", wi."assigned_to_id"),
       COALESCE(a."tenant_id", w."tenant_id", wi."tenant_id")
FROM "outbox_table" o
LEFT JOIN "attendance_records_table" a
       ON o."feature" = 'attendance' AND json_valid(o."payload")
      AND a."id" = COALESCE(json_extract(o."payload", '$.client_id'), json_extract(o."payload", '$.record_id'))
LEFT JOIN "work_orders_table" w
       ON o."feature" = 'work_orders' AND json_valid(o."payload") AND w."id" = json_extract(o."payload", '$.id')
LEFT JOIN "work_order_items_table" i
       ON o."feature" = 'work_orders' AND json_valid(o."payload") AND i."id" = json_extract(o."payload", '$.item_id')
LEFT JOIN "work_orders_table" wi ON wi."id" = i."work_order_id"
WHERE o."status" = 'pending'
ORDER BY o."id")";

QString sqlText(const SqlValue& v) {
    if (const auto* t = std::get_if<QString>(&v)) return *t;
    if (const auto* n = std::get_if<qint64>(&v)) return QString::number(*n);
    return {};
}

// Built outside the coroutine that awaits it (see "Coroutines and GCC 12"
// in the README).
std::function<Snapshot(SqlConnection&)> snapshotJob(std::shared_ptr<const DatabaseSchema> schema) {
    return [schema](SqlConnection& c) {
        Snapshot s;
        s.path = c.path();
        s.version = c.userVersion();
        for (const auto& table : schema->tables())
            s.counts.append({QString::fromStdString(table.name), table.count(c)});
        for (const auto& row :
             c.query("SELECT \"status\", count(*) FROM \"outbox_table\" GROUP BY \"status\" ORDER BY \"status\""))
            s.byStatus.append({std::get<QString>(row.at(0)), std::get<qint64>(row.at(1))});
        s.stuck = TableOps<OutboxTable>{c}.select(OutboxTable::status.notEquals(QStringLiteral("pending")),
                                                  {OutboxTable::id.asc()});
        for (const auto& row : c.query(kPendingByOwner)) {
            const QString user = sqlText(row.at(1)), tenant = sqlText(row.at(2));
            auto it = std::find_if(s.byOwner.begin(), s.byOwner.end(), [&](const auto& group) {
                return std::get<0>(group) == user && std::get<1>(group) == tenant;
            });
            if (it == s.byOwner.end()) it = s.byOwner.insert(s.byOwner.end(), {user, tenant, {}});
            std::get<2>(*it).append(std::get<qint64>(row.at(0)));
        }
        return s;
    };
}

}  // namespace

QCoro::Task<QString> databaseStatusReport(AppDatabase& database) {
    auto reading = database.transaction(snapshotJob(database.schema()));
    const Snapshot s = co_await reading;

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
        for (const auto& e : s.stuck) {
            out << "  id " << e.id << "  feature " << e.feature << "  operation " << e.operation
                << "  status " << e.status << "  attempts " << e.attempts;
            if (e.lastAttemptAt) out << "  last try " << e.lastAttemptAt->toString(Qt::ISODate);
            if (e.lastError) out << "  reason: " << *e.lastError;
            out << "\n";
        }
    }
    if (!s.byOwner.isEmpty()) {
        // Entries only their owner's session sends: on a shared device, what
        // waits for a user who is not signed in.
        out << "Pending outbox entries by owner:\n";
        for (const auto& [user, tenant, ids] : s.byOwner) {
            QStringList idTexts;
            for (const qint64 id : ids) idTexts << QString::number(id);
            if (user.isEmpty())
                out << "  row not on this device: ";
            else
                out << "  user " << user << " of tenant " << tenant << ": ";
            out << ids.size() << " (ids " << idTexts.join(QStringLiteral(", ")) << ")\n";
        }
    }
    out.flush();
    co_return text;
}

}  // namespace vxgo
