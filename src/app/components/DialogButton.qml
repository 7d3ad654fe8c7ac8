import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components

// A flat text button in the brand colour: a dialog's actions, and a row's
// own action drawn the same way. Its text is always one of our literals.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    font.weight: Font.DemiBold
    Material.foreground: Theme.brand
    Accessible.name: text
    // Enter works like Space on a focused button.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
