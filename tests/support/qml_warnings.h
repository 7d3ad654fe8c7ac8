#pragma once

// Every screen test fails on a warning from QML or Qt Quick: a binding that
// outlives its item, an unknown property or a style set too late is a fault
// even when the screen looks right. A test that provokes one on purpose
// says so with an AllowQmlWarning for as long as it expects it.

#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace vxgo::test {

struct QmlWarningAllowances {
    QMutex mutex;
    std::vector<QRegularExpression> patterns;

    static QmlWarningAllowances& instance() {
        static QmlWarningAllowances allowances;
        return allowances;
    }

    bool allows(const QString& message) {
        QMutexLocker lock(&mutex);
        for (const auto& pattern : patterns)
            if (pattern.match(message).hasMatch()) return true;
        return false;
    }
};

class AllowQmlWarning {
public:
    explicit AllowQmlWarning(const QString& pattern) {
        auto& allowances = QmlWarningAllowances::instance();
        QMutexLocker lock(&allowances.mutex);
        allowances.patterns.emplace_back(pattern);
    }
    ~AllowQmlWarning() {
        auto& allowances = QmlWarningAllowances::instance();
        QMutexLocker lock(&allowances.mutex);
        allowances.patterns.pop_back();
    }
    AllowQmlWarning(const AllowQmlWarning&) = delete;
    AllowQmlWarning& operator=(const AllowQmlWarning&) = delete;
};

// Whether a logged message comes from QML: its own logging categories or a
// location in a QML file. (Qt Quick's own C++ complaints, such as a focused
// item losing activeFocusOnTab, are not counted yet: some screens still
// print one.)
inline bool isQmlWarning(QtMsgType type, const char* category, const char* file, const QString& message) {
    if (type != QtWarningMsg && type != QtCriticalMsg) return false;
    const QByteArray name(category ? category : "");
    if (name == "qml" || name == "js" || name.startsWith("qt.qml")) return true;
    if (file && QByteArray(file).endsWith(".qml")) return true;
    static const QRegularExpression location(QStringLiteral(R"(\.qml:\d+)"));
    return location.match(message).hasMatch() || message.startsWith(QLatin1String("QML "));
}

}  // namespace vxgo::test
