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

    contentItem: ButtonContent {
        iconName: control.iconName
        text: control.text
        font: control.font
        color: Theme.onFill
        busy: control.busy
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.enabled || control.busy ? Theme.brand : Theme.brandDisabled
        opacity: control.down ? 0.85 : 1
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.brandDark
    }
}
