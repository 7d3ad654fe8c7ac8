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
        Label {
            objectName: root.retryable ? "errorMessage" : "emptyMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            textFormat: Text.PlainText
            color: root.messageColor
            font.family: Theme.fontFamily
            font.pixelSize: 15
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
