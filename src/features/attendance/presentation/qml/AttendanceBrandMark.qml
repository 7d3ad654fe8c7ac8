import QtQuick
import Vxgo.Components
import Vxgo.Attendance

// The attendance application's small brand mark.
Item {
    width: 34
    height: 34
    Rectangle {
        x: 0; y: 3; width: 34; height: 34; radius: 10.2
        color: Qt.rgba(0xFC / 255, 0x5E / 255, 0x2E / 255, 0.20)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: 10.2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: Theme.brand }
            GradientStop { position: 1.0; color: Theme.brandDark }
        }
        Icon { anchors.centerIn: parent; name: "how_to_reg"; size: 21; color: Theme.onFill }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: "Attendance"
}
