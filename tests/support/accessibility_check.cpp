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

// Depth-first over the tree; a cycle or a runaway tree stops at a fixed depth.
void walk(QAccessibleInterface* node, int depth, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!node || !node->isValid() || depth > 64) return;
    visit(node);
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) walk(node->child(i), depth + 1, visit);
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

QAccessibleInterface* rootOf(QQuickWindow* window) {
    if (!window) return nullptr;
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(window);
}

}  // namespace

QStringList accessibilityProblems(QQuickWindow* window) {
    QStringList problems;
    walk(rootOf(window), 0, [&](QAccessibleInterface* node) {
        const QAccessible::State state = node->state();
        if (state.invisible || state.disabled || state.offscreen) return;
        if (auto* item = qobject_cast<QQuickItem*>(node->object()); item && !item->isVisible()) return;
        if (!isInteractive(node->role())) return;
        // Qt Quick Controls' Page reports itself as a page tab; it is no control.
        if (node->object() && node->object()->inherits("QQuickPage")) return;
        // Qt blanks the name of a password field whatever it was given; such
        // a field is labelled through its description instead.
        const QAccessible::Text label = state.passwordEdit ? QAccessible::Description : QAccessible::Name;
        if (node->text(label).trimmed().isEmpty()) problems << describe(node);
    });
    return problems;
}

QStringList accessibleTexts(QQuickWindow* window) {
    QStringList texts;
    walk(rootOf(window), 0, [&](QAccessibleInterface* node) {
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

}  // namespace vxgo::test
