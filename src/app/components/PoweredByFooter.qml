import QtQuick
import QtQuick.Controls
import Vxgo.Components

// The footer line under every screen.
Rectangle {
    implicitHeight: 28
    color: Theme.background
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.border }
    Label {
        objectName: "poweredByFooter"
        anchors.centerIn: parent
        text: "Powered by Vorlantix"
        textFormat: Text.PlainText
        color: Theme.secondaryText
        font.pixelSize: Theme.tagSize
    }
}
