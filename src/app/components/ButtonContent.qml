import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components

// A button's face: a Material icon (optional) before its label, centred,
// and a small progress circle in their place while busy. The button's own
// accessible name says the label, so the face stays out of the tree.
Item {
    id: face
    property string iconName: ""
    // For tests that look for the icon.
    property string iconObjectName: ""
    property string text: ""
    property color color: Theme.onFill
    property font font
    property bool busy: false
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        visible: !face.busy
        spacing: 8
        Icon {
            objectName: face.iconObjectName
            visible: face.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: face.iconName
            size: 20
            color: face.color
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: face.text
            textFormat: Text.PlainText
            font: face.font
            color: face.color
            Accessible.ignored: true
        }
    }
    // Built only while busy: most buttons never are, and the first screen
    // is drawn sooner without it. (Only filled buttons are ever busy: the
    // circle is drawn in the colour on a fill.)
    Loader {
        anchors.centerIn: parent
        active: face.busy
        sourceComponent: BusyIndicator {
            running: true
            width: 24
            height: 24
            Material.accent: Theme.onFill
        }
    }
}
