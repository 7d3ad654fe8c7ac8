import QtQuick
import QtQuick.Controls
import Vxgo.Components
import Vxgo.Attendance

// The centred empty or error body of a list: an icon, the message and, for
// errors, "Reintentar".
Item {
    id: root
    property string icon: "inbox"
    property int iconSize: 56
    property color iconColor: Theme.secondaryText
    property string message
    property color messageColor: Theme.secondaryText
    property bool retryable: false
    signal retry()
    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 420)
        spacing: 16
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: root.icon; size: root.iconSize; color: root.iconColor }
        // An error body says so as it appears (see SpokenAlert); an empty
        // one is only read.
        SpokenAlert {
            objectName: root.retryable ? "errorAlert" : ""
            width: parent.width
            height: messageLabel.implicitHeight
            text: root.retryable ? root.message : ""
            Label {
                id: messageLabel
                objectName: root.retryable ? "errorMessage" : "emptyMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.message
                textFormat: Text.PlainText
                color: root.messageColor
                font.pixelSize: Theme.bodySize
                font.underline: parent.activeFocus
                Accessible.ignored: root.retryable
            }
        }
        PrimaryButton {
            objectName: "retryButton"
            visible: root.retryable
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Reintentar"
            onClicked: root.retry()
        }
    }
}
