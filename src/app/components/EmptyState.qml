import QtQuick
import QtQuick.Controls
import Vxgo.Components

Item {
    id: state
    property string icon: "inbox"
    property int iconSize: 56
    property string message
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: state.icon; size: state.iconSize; color: Theme.secondaryText }
        Label {
            objectName: "emptyMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: state.message
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.bodySize
        }
    }
}
