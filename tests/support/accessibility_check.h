#pragma once

// What a screen reader finds in a window: controls it could not name, and
// every name and value it would read out.

#include <QStringList>

class QQuickWindow;

namespace vxgo::test {

// One line per visible, enabled interactive element (button, check box,
// field, list item, tab, link, menu item, spin box, slider, combo box)
// whose accessible name is empty (for a password field, whose description
// is empty: Qt reports no name for those).
QStringList accessibilityProblems(QQuickWindow* window);

// Every non-empty accessible name and value in the window's tree (a password
// field gives its description, never its value).
QStringList accessibleTexts(QQuickWindow* window);

}  // namespace vxgo::test
