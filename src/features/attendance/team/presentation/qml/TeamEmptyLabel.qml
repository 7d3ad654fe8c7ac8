import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components

// What an empty team tab says, centred in it.
Label {
    anchors.centerIn: parent
    width: parent.width - 48
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.pixelSize: Theme.bodySize
    color: Theme.secondaryText
}
