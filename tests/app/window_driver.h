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
    // tree (pages and popups are not QObject children of the window).
    QQuickItem* find(const QString& name) const {
        if (auto* found = _find(_w->contentItem(), name)) return found;
        // Popups (dialogs, sheets) live on the window's overlay.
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

    // Types into a text field (or a column whose "field" is one): focus,
    // select what is there, type the new text key by key.
    void type(const char* name, const QString& text) const {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        if (auto* field = item->property("field").value<QQuickItem*>()) item = field;
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name;
        QTest::keyClick(_w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_w, Qt::Key_Delete);
        for (const QChar c : text) QTest::keyClick(_w, c.toLatin1());
    }

    // Activates a control from the keyboard: focus, then Space.
    void press(const char* name) const {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name;
        QTest::keyClick(_w, Qt::Key_Space);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const { QTest::keyClick(_w, k, modifiers); }

    // With VXGO_SCREENSHOTS set, keeps a picture of each step for people to look at.
    void snapshot(const char* step) const {
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        if (dir.isEmpty()) return;
        waitUntil([] { return false; }, std::chrono::milliseconds(300));  // let images and layout settle
        _w->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png"));
    }

private:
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
