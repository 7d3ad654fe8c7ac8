#include "support/accessibility_check.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace vxgo::test {

namespace {

bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* node) {
    QString where;
    if (QObject* object = node->object()) {
        where = object->objectName();
        if (where.isEmpty()) where = QString::fromLatin1(object->metaObject()->className());
    }
    const QRect r = node->rect();
    return QStringLiteral("unnamed %1 (role %2) at %3,%4 %5x%6")
        .arg(where)
        .arg(int(node->role()))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// Hidden: neither shown nor read out, and neither is anything under it.
bool hidden(QAccessibleInterface* node) {
    const QAccessible::State state = node->state();
    if (state.invisible) return true;
    auto* item = qobject_cast<QQuickItem*>(node->object());
    return item && !item->isVisible();
}

// Depth-first over what is shown.
void walkShown(QAccessibleInterface* node, int depth, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!node || !node->isValid() || depth > 64 || hidden(node)) return;
    visit(node);
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) walkShown(node->child(i), depth + 1, visit);
}

// The alerts at or under `node`.
void collectAlerts(QAccessibleInterface* node, QStringList& names) {
    walkShown(node, 0, [&](QAccessibleInterface* n) {
        if (n->role() == QAccessible::AlertMessage) names << n->text(QAccessible::Name);
    });
}

QAccessibleInterface* rootOf(QQuickWindow* window) {
    if (!window) return nullptr;
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(window);
}

}  // namespace

QStringList accessibilityProblems(QQuickWindow* window) {
    QStringList problems;
    walkShown(rootOf(window), 0, [&](QAccessibleInterface* node) {
        // The message area: its message must be an alert named with it,
        // which takes the focus as it appears (see SpokenAlert.qml).
        if (node->object() && node->object()->objectName() == QLatin1String("snackBar")) {
            QStringList alerts;
            collectAlerts(node, alerts);
            auto* label = node->object()->findChild<QObject*>(QStringLiteral("snackBarText"));
            const QString shown = label ? label->property("text").toString() : QString();
            if (!alerts.contains(shown))
                problems << QStringLiteral("message \"%1\" not spoken as it appears (alerts: %2)").arg(shown, alerts.join(QStringLiteral(" | ")));
        }
        if (node->state().offscreen) return;
        if (!isInteractive(node->role())) return;
        // Qt Quick Controls' Page reports itself as a page tab; it is no control.
        if (node->object() && node->object()->inherits("QQuickPage")) return;
        // Qt blanks the name of a password field whatever it was given; such
        // a field is labelled through its description instead.
        const QAccessible::Text label = node->state().passwordEdit ? QAccessible::Description : QAccessible::Name;
        if (node->text(label).trimmed().isEmpty()) problems << describe(node);
    });
    return problems;
}

QStringList accessibleTexts(QQuickWindow* window) {
    QStringList texts;
    walkShown(rootOf(window), 0, [&](QAccessibleInterface* node) {
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty()) texts << name;
        // A password field's value is the secret (masked or not): never collected.
        if (node->state().passwordEdit) {
            const QString description = node->text(QAccessible::Description);
            if (!description.isEmpty()) texts << description;
            return;
        }
        const QString value = node->text(QAccessible::Value);
        if (!value.isEmpty()) texts << value;
    });
    return texts;
}

QStringList unreadTexts(QQuickWindow* window, const QStringList& mustRead) {
    const QStringList read = accessibleTexts(window);
    QStringList unread;
    for (const auto& text : mustRead)
        if (!read.contains(text)) unread << text;
    return unread;
}

}  // namespace vxgo::test
