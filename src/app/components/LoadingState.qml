import QtQuick
import Vxgo.Components
import QtQuick.Controls

Item {
    BusyIndicator { anchors.centerIn: parent; running: parent.visible; Accessible.name: "Cargando" }
}
