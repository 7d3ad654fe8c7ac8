import QtQuick
import QtQuick.Controls
import Vxgo.Components

// An order's status as a small rounded label; `style` is the view model's
// {label, text, background} for the status.
Rectangle {
    id: chip
    property var style: ({})
    radius: height / 2
    color: chip.style.background ?? "transparent"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6

    Label {
        id: label
        objectName: "statusChipLabel"
        anchors.centerIn: parent
        text: chip.style.label ?? ""
        textFormat: Text.PlainText
        color: chip.style.text ?? Theme.text
        font.pixelSize: Theme.footnoteSize
        font.weight: Font.DemiBold
    }
}
