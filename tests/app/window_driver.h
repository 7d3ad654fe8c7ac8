#pragma once

// Drives the real window as a person at the keyboard would: items are found
// by object name among the visible ones, fields are typed into with key
// events, and controls are activated with the Space key once they have the
// focus (every control must work from the keyboard). Nothing sets a
// property or emits a signal behind the controls' backs.

#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace vxgo::test {

class WindowDriver {
public:
    explicit WindowDriver(QQuickWindow* w) : _w(w) {}

    QQuickWindow* window() const { return _w; }

    // The visible item with this object name, searched through the visual
    // tree (pages are not QObject children of the window) including the
    // overlay; for a shown dialog, its content item.
    QQuickItem* find(const QString& name) const {
        QQuickItem* root = _w->contentItem();
        if (root->parentItem()) root = root->parentItem();
        if (auto* found = _find(root, name)) return found;
        for (auto* popup : _w->findChildren<QObject*>(name))
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool())
                return popup->property("contentItem").value<QQuickItem*>();
        return nullptr;
    }
    QQuickItem* find(const char* name) const { return find(QString::fromLatin1(name)); }

    bool waitFor(const char* name, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        return waitUntil([&] { return find(name) != nullptr; }, timeout);
    }
    bool waitGone(const char* name, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        return waitUntil([&] { return find(name) == nullptr; }, timeout);
    }
    QString text(const char* name) const {
        auto* o = find(name);
        return o ? o->property("text").toString() : QString();
    }
    bool waitForText(const char* name, const QString& expected,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        return waitUntil([&] { return text(name) == expected; }, timeout);
    }

    // From the tenant entry to the launcher: the access ID, then the user's
    // credentials. Answers whether the launcher appeared.
    bool signIn(const QString& accessId, const QString& user, const QString& password) const {
        if (!waitFor("tenantEntryPage")) return false;
        type("accessIdField", accessId);
        press("continueButton");
        if (!waitFor("loginPage")) return false;
        type("usernameField", user);
        type("passwordField", password);
        press("signInButton");
        return waitFor("appLauncherPage");
    }

    // Types into a text field (or a column whose "field" is one): focus,
    // select what is there, type the new text key by key.
    void type(const char* name, const QString& text) const {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        if (auto* field = item->property("field").value<QQuickItem*>()) item = field;
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name;
        // A message that appears meanwhile takes the focus to be spoken:
        // the typing stays in the field all the same.
        const auto inField = [item] {
            if (!item->hasActiveFocus()) item->forceActiveFocus(Qt::TabFocusReason);
        };
        inField();
        QTest::keyClick(_w, Qt::Key_A, Qt::ControlModifier);
        inField();
        QTest::keyClick(_w, Qt::Key_Delete);
        for (const QChar c : text) {
            inField();
            QTest::keyClick(_w, c.toLatin1());
        }
    }

    // Activates a control from the keyboard: focus, then Space.
    void press(const char* name) const {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name;
        spaceTo(item);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const { QTest::keyClick(_w, k, modifiers); }

    // The texts of every visible item of that name, in tree order.
    QStringList texts(const char* name) const {
        QList<QQuickItem*> items;
        _collect(_w->contentItem(), QString::fromLatin1(name), items);
        QStringList out;
        for (auto* item : items) out << item->property("text").toString();
        return out;
    }
    // The visible item of that name under `within`.
    static QQuickItem* findIn(QQuickItem* within, const char* name) { return _find(within, QString::fromLatin1(name)); }

    // Activates a control found under `within` from the keyboard.
    void pressIn(QQuickItem* within, const char* name) const {
        QQuickItem* item = findIn(within, name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name;
        spaceTo(item);
    }

    // Who has the keyboard: the object name of the item with the active
    // focus, or of its nearest named ancestor (a field's inner editor
    // answers for its named column); empty when nothing has it.
    QString focusName() const {
        for (QQuickItem* item = _w->activeFocusItem(); item; item = item->parentItem())
            if (!item->objectName().isEmpty()) return item->objectName();
        return {};
    }

    // Tab (Shift+Tab when `backwards`) once.
    void tab(bool backwards = false) const {
        if (backwards) QTest::keyClick(_w, Qt::Key_Backtab, Qt::ShiftModifier);
        else QTest::keyClick(_w, Qt::Key_Tab);
    }

    // Presses Tab (or Shift+Tab) until the focus comes back to an item it
    // reached before, and answers who had the focus after each press, in
    // order: the whole tab chain once round, starting after the item that
    // has the focus now. A chain that never comes back (the focus stuck, or
    // lost) stops after `limit` presses; a press that leaves nothing
    // focused records "".
    QStringList tabCycle(bool backwards = false, int limit = 60) const {
        QStringList names;
        QQuickItem* const start = _w->activeFocusItem();
        QList<QQuickItem*> seen;
        for (int i = 0; i < limit; ++i) {
            tab(backwards);
            QQuickItem* now = _w->activeFocusItem();
            names << focusName();
            if (!now || now == start || seen.contains(now)) break;
            seen.append(now);
        }
        return names;
    }

    // Tab from where the focus is until `name` has it; false when a whole
    // round never reaches it.
    bool tabTo(const QString& name, bool backwards = false, int limit = 60) const {
        for (int i = 0; i < limit; ++i) {
            if (focusName() == name) return true;
            tab(backwards);
        }
        return focusName() == name;
    }

    // With VXGO_SCREENSHOTS set, keeps a picture of each step for people to look at.
    void snapshot(const char* step) const {
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        if (dir.isEmpty()) return;
        waitUntil([] { return false; }, std::chrono::milliseconds(300));  // let images and layout settle
        _w->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png"));
    }

private:
    // Space straight to the control: a message that appears between the
    // focus and the key takes the window's focus (so that it is spoken),
    // and a key sent to the window would go to the message instead.
    static void spaceTo(QQuickItem* item) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(item, &down);
        QCoreApplication::sendEvent(item, &up);
    }

    static void _collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
        if (!item || !item->isVisible()) return;
        if (item->objectName() == name) out.append(item);
        for (auto* child : item->childItems()) _collect(child, name, out);
    }
    static QQuickItem* _find(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = _find(child, name)) return found;
        return nullptr;
    }

    QQuickWindow* _w;
};

}  // namespace vxgo::test
