/*
 * Keeps the display awake between inhibit() and release(), which pair up through _wanted, so
 * repeating either does nothing. On Windows the request is a state of the calling thread.
 * Elsewhere it is a D-Bus call whose answer, a cookie, comes later and is needed to undo it.
 * release() therefore either gives back a known cookie or leaves the pending answer to a watcher
 * that can outlive this object.
 */
#include "screen_saver_inhibitor.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#endif

namespace vxgo {

namespace {
#ifndef Q_OS_WIN
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

void uninhibit(quint32 cookie) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // The reply is not waited for, so a release from the destructor does not block.
    bus.asyncCall(call);
}
#endif
}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() { release(); }

void ScreenSaverInhibitor::inhibit(const QString& applicationName, const QString& reason) {
    if (_wanted) return;
    _wanted = true;
#ifdef Q_OS_WIN
    Q_UNUSED(applicationName);
    Q_UNUSED(reason);
    // ES_CONTINUOUS makes the setting last until the next call with it. The state belongs to the
    // thread, so release() must run on the same one.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to ask; a bus without a screen
    // saver answers with an error, which leaves no cookie.
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << applicationName << reason;
    _pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        _pending = false;
        QDBusPendingReply<quint32> reply = *w;
        // An error is passed on as cookie 0, which means there is nothing to undo.
        _onInhibited(reply.isValid() ? reply.value() : 0);
    });
#endif
}

void ScreenSaverInhibitor::release() {
    if (!_wanted) return;
    _wanted = false;
#ifdef Q_OS_WIN
    SetThreadExecutionState(ES_CONTINUOUS);
#else
    if (_pending) {
        // The answer is still on its way: the watcher goes with this object,
        // so take the cookie when it comes without this object.
        for (auto* watcher : findChildren<QDBusPendingCallWatcher*>()) {
            // The first handler uses this object, so it is cut before the watcher is detached. No
            // longer a child, the watcher is also not found by a later release().
            watcher->disconnect(this);
            watcher->setParent(nullptr);
            // The watcher is its own context and the handler captures nothing, so it works after
            // this object is gone.
            connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<quint32> reply = *w;
                if (reply.isValid() && reply.value() != 0) uninhibit(reply.value());
                w->deleteLater();
            });
        }
        _pending = false;
        return;
    }
    if (_cookie != 0) {
        uninhibit(_cookie);
        _cookie = 0;
        emit answered();
    }
#endif
}

void ScreenSaverInhibitor::_onInhibited(quint32 cookie) {
    if (!_wanted) {
        if (cookie != 0) uninhibit(cookie);
        return;
    }
    _cookie = cookie;
    emit answered();
}

}  // namespace vxgo
