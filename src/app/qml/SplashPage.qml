import QtQuick
import QtQuick.Controls
import Vxgo.Components

Page {
    objectName: "splashPage"
    background: Rectangle { color: Theme.background }

    Image {
        objectName: "splashLogo"
        anchors.centerIn: parent
        width: 64
        fillMode: Image.PreserveAspectFit
        source: "qrc:/qt/qml/Vxgo/assets/images/logo.png"
        sourceSize.width: 128
        smooth: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "Vorlantix GO"
    }
}
