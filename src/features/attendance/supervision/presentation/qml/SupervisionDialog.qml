import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// The dialogs of the supervisor's pages: centred, modal, closed by Escape
// or a tap outside (both count as no answer), with the content's fields
// laid out in a column.
Dialog {
    id: dialog
    default property alias content: column.data
    property alias buttons: buttonRow.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: Theme.background
        radius: 16
        border.width: 1
        border.color: Theme.border
    }
    font.family: Theme.fontFamily

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 8
    }
    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 16
        implicitWidth: buttonRow.implicitWidth + 32
        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            // The main action is listed first and sits on the right.
            layoutDirection: Qt.RightToLeft
            spacing: 8
        }
    }
}
