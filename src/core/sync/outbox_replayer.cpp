/*
 * Supplies the do-nothing defaults of a replayer and converts payloads between JSON and the text
 * of an outbox row, with member readers that turn a wrong type into an exception.
 */
#include "core/sync/outbox_replayer.h"

#include "core/database/outbox_table.h"

namespace vxgo {

QCoro::Task<> OutboxReplayer::beginPass(QList<OutboxEntryView>) { co_return; }

QCoro::Task<QHash<qint64, OutboxEntryInfo>> OutboxReplayer::describe(QList<OutboxEntryView>) { co_return {}; }

QCoro::Task<ReplayOutcome> nothingToSend() { co_return Replayed{}; }

namespace outbox_payload {

OutboxTableCompanion entry(const QString& feature, const QString& operation, const Json& payload,
                           const QDateTime& createdAt) {
    OutboxTableCompanion entry;
    entry.feature = feature;
    entry.operation = operation;
    // With its default strict handler dump() would throw on invalid UTF-8; -1 keeps the text on
    // one line.
    entry.payload = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    entry.createdAt = createdAt;
    return entry;
}

std::optional<Json> decode(const QString& text) {
    // With exceptions off, bad text yields a discarded value, tested next.
    Json payload = Json::parse(text.toStdString(), nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
    return payload;
}

std::optional<QString> optionalText(const Json& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw MalformedOutboxEntry(std::string("\"") + key + "\" is not text");
    return QString::fromStdString(it->get<std::string>());
}

// Null counts as missing, but an empty string passes: {"a": null} throws "a" is missing, {"a": 5}
// throws "a" is not text, {"a": ""} returns empty text.
QString requiredText(const Json& payload, const char* key) {
    auto value = optionalText(payload, key);
    if (!value) throw MalformedOutboxEntry(std::string("\"") + key + "\" is missing");
    return std::move(*value);
}

}  // namespace outbox_payload

}  // namespace vxgo
