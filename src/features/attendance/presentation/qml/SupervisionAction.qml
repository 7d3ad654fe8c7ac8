import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components
import Vxgo.Attendance

// A header action: an icon, with its label beside it where there is room.
// Screen readers and the tooltip always get the label.
ToolButton {
    id: action
    property string iconName
    property string label
    property bool showLabel: false
    property color tint: Theme.text

    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    // Narrower than the style's square buttons, so four actions and the
    // title fit a 360-pixel window.
    implicitWidth: Math.max(38, implicitContentWidth + leftPadding + rightPadding)
    Accessible.name: label
    // Enter works like Space on a focused button.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.text: label  // our own text: every use gives a literal
    ToolTip.visible: (hovered || visualFocus) && label.length > 0
    ToolTip.delay: 500

    contentItem: Row {
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: action.iconName
            size: 22
            color: action.enabled ? action.tint : Theme.secondaryText
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: action.showLabel
            text: action.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySmallSize
            font.weight: Font.Medium
            color: action.enabled ? action.tint : Theme.secondaryText
            Accessible.ignored: true
        }
    }
}
