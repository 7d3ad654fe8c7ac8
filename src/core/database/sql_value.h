#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vxgo {

// A failure of the local database (SQLite's own errors, or a write refused
// before it reached SQLite). Not part of the AppException family: only the
// repositories whose mapping names it turn it into a failure.
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const noexcept { return _message; }

private:
    QString _message;
};

// One SQL value as it crosses to and from the database worker.
using SqlValue = std::variant<std::nullptr_t, qint64, double, QString>;

// Encodings: booleans as 0/1, date-times as whole Unix seconds.
inline SqlValue encodeSql(const QString& v) { return v; }
inline SqlValue encodeSql(qint64 v) { return v; }
inline SqlValue encodeSql(int v) { return qint64(v); }
inline SqlValue encodeSql(double v) { return v; }
inline SqlValue encodeSql(bool v) { return qint64(v ? 1 : 0); }
inline SqlValue encodeSql(const QDateTime& v) {
    if (!v.isValid()) throw DatabaseException(QStringLiteral("Fecha no válida"));
    // Sub-second parts are dropped, also for instants before 1970.
    const qint64 ms = v.toMSecsSinceEpoch();
    return qint64(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}
template <class T>
SqlValue encodeSql(const std::optional<T>& v) {
    if (!v) return nullptr;
    return encodeSql(*v);
}

[[noreturn]] void throwBadColumn(const char* column, const char* expected);

inline void decodeSql(const SqlValue& v, QString& out, const char* col) {
    if (auto* s = std::get_if<QString>(&v)) {
        out = *s;
        return;
    }
    if (auto* i = std::get_if<qint64>(&v)) {  // SQLite may hand back a number
        out = QString::number(*i);
        return;
    }
    if (auto* d = std::get_if<double>(&v)) {
        out = QString::number(*d);
        return;
    }
    throwBadColumn(col, "text");
}
inline void decodeSql(const SqlValue& v, qint64& out, const char* col) {
    if (auto* i = std::get_if<qint64>(&v)) {
        out = *i;
        return;
    }
    throwBadColumn(col, "integer");
}
inline void decodeSql(const SqlValue& v, double& out, const char* col) {
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
        return;
    }
    if (auto* i = std::get_if<qint64>(&v)) {
        out = double(*i);
        return;
    }
    throwBadColumn(col, "real");
}
inline void decodeSql(const SqlValue& v, bool& out, const char* col) {
    qint64 i = 0;
    decodeSql(v, i, col);
    out = i != 0;
}
inline void decodeSql(const SqlValue& v, QDateTime& out, const char* col) {
    qint64 secs = 0;
    decodeSql(v, secs, col);
    out = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
}
template <class T>
void decodeSql(const SqlValue& v, std::optional<T>& out, const char* col) {
    if (std::holds_alternative<std::nullptr_t>(v)) {
        out.reset();
        return;
    }
    T inner{};
    decodeSql(v, inner, col);
    out = std::move(inner);
}

}  // namespace vxgo
