import QtQuick
import QtQuick.Controls
import Vxgo.Components

Item {
    id: root
    property string message
    signal retry()
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 48; color: Theme.error }
        // A page that turns to its error says so as it does; Tab goes on
        // to "Reintentar".
        SpokenAlert {
            objectName: "errorAlert"
            width: parent.width
            height: errorLabel.implicitHeight
            text: root.message
            Label {
                id: errorLabel
                objectName: "errorMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.message
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.bodySize
                font.underline: parent.activeFocus
                Accessible.ignored: true
            }
        }
        PrimaryButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Reintentar"
            onClicked: root.retry()
        }
    }
}
