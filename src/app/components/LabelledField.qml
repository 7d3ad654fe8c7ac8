import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components

// A field of a dialog's form with its name above it: the field (a
// DialogTextField, a text area) goes inside. The name turns to the error
// colour while `failed`.
ColumnLayout {
    id: root
    property string label
    property bool failed: false
    Layout.fillWidth: true
    spacing: 8

    Label {
        Layout.fillWidth: true
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: Theme.captionSize
        font.weight: Font.Medium
        color: root.failed ? Theme.error : Theme.fieldLabel
    }
}
