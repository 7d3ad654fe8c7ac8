pragma ComponentBehavior: Bound
import QtQuick
import Vxgo.Components
import QtQuick.Controls
import QtQuick.Controls.Material

// Renders the application's message area at the bottom of the window.
Item {
    id: root
    required property SnackBarHost host
    Component.onCompleted: host.onScreen = Qt.binding(() => root.visible && root.Window.window !== null && root.Window.window.visible)
    Component.onDestruction: host.onScreen = false

    // Built only while a message is shown. (A repeater rather than a
    // loader: in Qt 6.4 a loader cannot build a component bound to this
    // file, and binding them is what lets the QML tools check the bar.)
    Repeater {
        model: root.host.showing ? 1 : 0
        delegate: Rectangle {
            id: bar
            objectName: "snackBar"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: Math.min(root.width - 32, 640)
            height: Math.max(48, message.implicitHeight + 24)
            radius: 6
            color: root.host.isError ? Theme.error : root.host.isSuccess ? Theme.successDark : Theme.snackBar
            border.width: spoken.activeFocus ? 2 : 0
            border.color: Theme.onFill

            // The focus goes back to where it was when the message goes,
            // if it is still on the message or its buttons.
            Component.onDestruction: {
                const window = bar.Window.window
                for (let p = window ? window.activeFocusItem : null; p; p = p.parent)
                    if (p === bar) { spoken.giveBack(); return }
            }

            // Spoken as it appears, and again when another takes its place.
            SpokenAlert {
                id: spoken
                objectName: "snackBarMessage"
                anchors.fill: message
                passing: true
                text: root.host.text
            }

            Label {
                id: message
                objectName: "snackBarText"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.host.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onFill
                font.pixelSize: root.host.fontSize
                Accessible.ignored: true
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                Button {
                    id: action
                    objectName: "snackBarAction"
                    visible: root.host.actionLabel.length > 0
                    flat: true
                    text: root.host.actionLabel
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.snackBarAction
                    Accessible.name: text
                    onClicked: root.host.pressAction()
                    contentItem: Label {
                        text: action.text
                        textFormat: Text.PlainText
                        font: action.font
                        color: Theme.snackBarAction
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
                ToolButton {
                    objectName: "snackBarClose"
                    visible: root.host.persistent
                    contentItem: Icon { name: "close"; size: 18; color: Theme.onFill }
                    Accessible.name: "Cerrar"
                    onClicked: root.host.dismiss()
                }
            }
        }
    }
}
