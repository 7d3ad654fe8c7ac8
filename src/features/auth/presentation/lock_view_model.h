/*
 * Gives QML a greeting and two actions for a locked session. It keeps no state of its own about
 * the lock, which lives in the shared AuthBloc.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>

#include <memory>

namespace vxgo {

class AuthBloc;
class MessageArea;

// The lock screen of a restored session.
class LockViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString greeting READ greeting CONSTANT)

public:
    LockViewModel(std::shared_ptr<AuthBloc> auth, QString displayName, MessageArea* messages,
                  QObject* parent = nullptr);

    QString greeting() const { return QStringLiteral("Hola, ") + _displayName; }

    Q_INVOKABLE void unlock();
    Q_INVOKABLE void usePassword();

private:
    void _onAuthState();

    std::shared_ptr<AuthBloc> _auth;
    QString _displayName;
    // Not owned. Null is allowed and means failures are not shown; otherwise it must outlive this
    // object.
    MessageArea* _messages;
};

}  // namespace vxgo
