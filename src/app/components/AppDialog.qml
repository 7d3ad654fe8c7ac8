import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components

// The application's dialogs: centred, modal, closed by Escape or a tap
// outside (both count as no answer), with the content laid out in a column
// and the buttons in a row at the bottom right. The font comes from the
// window, as for every popup.
Dialog {
    id: dialog
    default property alias content: column.data
    property alias buttons: buttonRow.data
    // Buttons listed main action first (the Tab order goes from it to the
    // others), so it sits on the right; false lays them out as listed, for
    // a dialog whose Tab order goes from Cancel to the main action.
    property bool mainActionFirst: true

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
            layoutDirection: dialog.mainActionFirst ? Qt.RightToLeft : Qt.LeftToRight
            spacing: 8
        }
    }
}
