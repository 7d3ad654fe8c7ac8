import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The program's window size, the program's style, a label and a button.
ApplicationWindow {
    width: 1024
    height: 720
    visible: true
    title: "Minimal"
    ColumnLayout {
        anchors.centerIn: parent
        Label { text: "Hello" }
        Button { text: "Continue" }
    }
}
