#pragma once

// The outbox: every change the service has not seen, in the order it was
// made, for the sync engine to replay. The one table the core owns; the
// features' tables are theirs (see DatabaseSchema).

#include "core/database/table.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vxgo {

// ---- outbox_table --------------------------------------------------------
struct OutboxTableData {
    qint64 id = 0;
    QString feature;
    QString operation;
    QString payload;
    QString status;
    qint64 attempts = 0;
    QDateTime createdAt;
    // The service's reason for its last refusal, as the user reads it.
    std::optional<QString> lastError;
    // When a pass last tried to send it.
    std::optional<QDateTime> lastAttemptAt;
    bool operator==(const OutboxTableData&) const = default;
};

struct OutboxTableCompanion {
    Value<qint64> id;
    Value<QString> feature;
    Value<QString> operation;
    Value<QString> payload;
    Value<QString> status;
    Value<qint64> attempts;
    Value<QDateTime> createdAt;
    Value<std::optional<QString>> lastError;
    Value<std::optional<QDateTime>> lastAttemptAt;
    bool operator==(const OutboxTableCompanion&) const = default;
};

struct OutboxTable {
    using Row = OutboxTableData;
    using Companion = OutboxTableCompanion;
    static constexpr const char* name = "outbox_table";
    static constexpr std::array<ColumnDef, 9> columns{{
        {"id", SqlType::Integer, false, nullptr, true, true},
        {"feature", SqlType::Text},
        {"operation", SqlType::Text},
        {"payload", SqlType::Text},
        {"status", SqlType::Text, false, "'pending'"},
        {"attempts", SqlType::Integer, false, "0"},
        {"created_at", SqlType::DateTime},
        {"last_error", SqlType::Text, true},
        {"last_attempt_at", SqlType::DateTime, true},
    }};
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::feature, &Row::operation, &Row::payload, &Row::status,
                               &Row::attempts, &Row::createdAt, &Row::lastError, &Row::lastAttemptAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::feature, &Companion::operation, &Companion::payload,
                               &Companion::status, &Companion::attempts, &Companion::createdAt,
                               &Companion::lastError, &Companion::lastAttemptAt);
    }
    static constexpr Column<qint64> id{"id"};
    static constexpr Column<QString> feature{"feature"};
    static constexpr Column<QString> operation{"operation"};
    static constexpr Column<QString> status{"status"};
    static constexpr Column<qint64> attempts{"attempts"};
    static constexpr Column<QDateTime> createdAt{"created_at"};
};

}  // namespace vxgo
