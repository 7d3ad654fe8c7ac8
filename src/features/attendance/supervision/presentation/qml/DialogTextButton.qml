import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components
import Vxgo.Attendance

// A text button of a dialog's action row.
Button {
    flat: true
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    font.weight: Font.DemiBold
    Material.foreground: Theme.brand
    Accessible.name: text
    // Enter works like Space on a focused button.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
