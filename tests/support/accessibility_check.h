#pragma once

// What a screen reader finds in a window: controls it could not name, and
// every name and value it would read out.

#include <QStringList>

class QQuickWindow;

namespace vxgo::test {

// One line per visible interactive element (button, check box, field, list
// item, tab, link, menu item, spin box, slider, combo box), enabled or not,
// whose accessible name is empty (for a password field, whose description
// is empty: Qt reports no name for those); and one per shown message area
// whose message is not an alert named with its text (a screen reader would
// not speak it as it appears).
QStringList accessibilityProblems(QQuickWindow* window);

// Every non-empty accessible name and value of what is shown in the window
// (a password field gives its description, never its value). Hidden items
// and everything under them are left out.
QStringList accessibleTexts(QQuickWindow* window);

// The texts of `mustRead` that no shown element has as its name or value,
// compared whole: "Cerrar" is not found in "Cerrar sesión".
QStringList unreadTexts(QQuickWindow* window, const QStringList& mustRead);

}  // namespace vxgo::test
