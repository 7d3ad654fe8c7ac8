import QtQuick
import QtQuick.Controls

Item {
    BusyIndicator { anchors.centerIn: parent; running: parent.visible; Accessible.name: "Cargando" }
}
