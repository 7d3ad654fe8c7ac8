import QtQuick
import Vxgo.Components
import QtQuick.Controls
import QtQuick.Controls.Material

// The filled brand button; shows a small progress circle instead of its
// label while busy.
Button {
    id: control
    property bool busy: false
    // A Material icon before the label; none when empty.
    property string iconName: ""
    enabled: !busy
    implicitHeight: 48
    font.pixelSize: Theme.bodySize
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Material.elevation: 0
    Accessible.name: text

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            id: label
            anchors.centerIn: parent
            visible: !control.busy
            spacing: 8
            Icon {
                visible: control.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 20
                color: Theme.onFill
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: Theme.onFill
                textFormat: Text.PlainText
            }
        }
        // Built only while busy: most buttons never are, and the first
        // screen is drawn sooner without it.
        Loader {
            anchors.centerIn: parent
            active: control.busy
            sourceComponent: BusyIndicator {
                running: true
                width: 24
                height: 24
                Material.accent: Theme.onFill
            }
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.enabled || control.busy ? Theme.brand : Theme.brandDisabled
        opacity: control.down ? 0.85 : 1
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.brandDark
    }
}
