#pragma once

#include "app/app_descriptor.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>

namespace vxgo {

// What the launcher shows: the greeting and the applications the session may
// open. Opening and signing out are handed to the callbacks of the signed-in
// composition.
class LauncherViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString greeting READ greeting CONSTANT)
    Q_PROPERTY(QVariantList apps READ apps CONSTANT)
    Q_PROPERTY(bool empty READ empty CONSTANT)

public:
    struct Actions {
        std::function<void()> openAttendance;
        std::function<void()> openWorkOrders;
        std::function<void()> signOut;
    };

    LauncherViewModel(QString displayName, std::function<bool(const QString&)> canAccessApp, Actions actions,
                      QObject* parent = nullptr);

    QString greeting() const { return QStringLiteral("Hola, ") + _displayName; }
    QVariantList apps() const;
    bool empty() const { return _apps.isEmpty(); }

    // Opens the application with this id; a coming-soon or unknown id does nothing.
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void signOut();

private:
    QString _displayName;
    QList<AppDescriptor> _apps;
    Actions _actions;
};

}  // namespace vxgo
