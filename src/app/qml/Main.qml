import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1024
    height: 720
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "Vorlantix GO"
    color: "#FFFFFF"

    Material.theme: Material.Light
    Material.primary: "#FC5E2E"
    Material.accent: "#FC5E2E"

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: SplashPage {}
    }
}
