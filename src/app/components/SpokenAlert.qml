import QtQuick

// A message that a screen reader speaks the moment it appears: an error, a
// notice, a page that went into its error state. Lay it over (or around)
// what draws the message; what it draws is left to its children, which a
// screen reader then skips (Accessible.ignored) so the message is read once.
//
// Why it takes the keyboard focus: Qt 6.4 has no announcement, and Orca 43
// (tried through AT-SPI) says nothing for what Qt emits when a text appears
// away from the focus. An alert that becomes visible sends
// "state-changed:showing", which Orca speaks for notifications only (a role
// Qt 6.4 cannot give); a changed name or description of the focused control
// arrives with the object where Orca expects the new text, and Orca drops it
// ("bad content sent to speak()"); QAccessible::Alert sent from C++ leaves
// the bridge as nothing at all. What Orca does speak is the item that takes
// the focus, with its role: "alert Usuario o contraseña incorrectos". So the
// message takes the focus when it appears, and stays in the tab chain, in
// its place in reading order, for as long as it is shown.
Item {
    id: root
    property string text
    // Where typing goes while the message has the focus: the field the
    // message is about, or (for a passing message) the control that had the
    // focus before it. Without one, keys go where the tab chain says.
    property Item returnTo: null
    // A passing message (the window's message area) remembers the control
    // that had the focus when it took it, so that the focus can go back
    // there when the message goes.
    property bool passing: false
    readonly property bool shown: visible && text.length > 0

    activeFocusOnTab: shown
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    Accessible.focusable: true

    // Speaks the message now (the focus moves to it), if it is shown.
    function announce() {
        const window = root.Window.window
        if (!shown || !window) return
        const holder = window ? window.activeFocusItem : null
        if (passing && holder && holder !== root && !root.isAncestorOf(holder)) returnTo = holder
        root.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Gives the focus back to where it was before a passing message took it.
    function giveBack() {
        const target = root.returnTo
        if (target && target.visible && target.enabled) target.forceActiveFocus(Qt.OtherFocusReason)
    }
    function isAncestorOf(item) {
        for (let p = item; p; p = p.parent) if (p === root) return true
        return false
    }

    // At once, not later: a key pressed meanwhile would go to the control
    // the message is about to take the focus from.
    onShownChanged: announce()
    onTextChanged: announce()
    Component.onCompleted: announce()
    Keys.onPressed: (event) => {
        // A key typed while reading the message goes where the user was
        // typing, and the focus with it.
        // A space is typing too when that is a field (a message that came
        // up between two words would otherwise eat it); on a button it
        // stays with the message, as a second press must not act twice.
        const target = root.returnTo
        const typing = target && target.insert !== undefined && target.cursorPosition !== undefined
        if (!target || event.text.length === 0 || event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab
                || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                || (event.key === Qt.Key_Space && !typing)
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier)))
            return
        root.giveBack()
        if (target.insert !== undefined && target.cursorPosition !== undefined && event.text >= " ") {
            if (target.selectedText && target.selectedText.length > 0) target.remove(target.selectionStart, target.selectionEnd)
            target.insert(target.cursorPosition, event.text)
        }
        event.accepted = true
    }
}
