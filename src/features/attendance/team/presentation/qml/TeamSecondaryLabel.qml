import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components

// The second line of a team row, in the secondary colour.
Label {
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.pixelSize: Theme.captionSize
    color: Theme.secondaryText
}
