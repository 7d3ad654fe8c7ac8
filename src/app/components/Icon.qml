import QtQuick
import Vxgo.Components

// A Material icon by its ligature name ("lock", "logout", ...).
Text {
    property string name
    property int size: 24
    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
