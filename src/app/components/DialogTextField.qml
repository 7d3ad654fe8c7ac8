import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components

// A one-line field of a dialog's form.
TextField {
    id: field
    // Words start with capitals, as a phone's keyboard would give them:
    // a letter typed at the start of a word is written as a capital.
    property bool capitalizeWords: false
    Layout.fillWidth: true
    font.pixelSize: Theme.bodySize
    selectByMouse: true
    inputMethodHints: capitalizeWords ? Qt.ImhPreferUppercase : Qt.ImhNone
    onTextEdited: {
        if (!capitalizeWords) return
        const at = cursorPosition - 1
        if (at < 0 || at >= text.length) return
        const typed = text.charAt(at)
        const wordStart = at === 0 || /\s/.test(text.charAt(at - 1))
        if (!wordStart || typed === typed.toUpperCase()) return
        const cursor = cursorPosition
        text = text.slice(0, at) + typed.toUpperCase() + text.slice(at + 1)
        cursorPosition = cursor
    }
}
