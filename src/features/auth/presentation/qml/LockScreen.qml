import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Auth

Page {
    id: page
    objectName: "lockScreen"
    required property LockViewModel viewModel
    background: Rectangle { color: Theme.background }

    // Right after the first frame the biometric prompt opens by itself, once.
    // (qmllint in Qt 6.4 takes Qt.callLater for a property.)
    Component.onCompleted: Qt.callLater(page.viewModel.unlock) // qmllint disable

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        spacing: 12

        Icon { Layout.alignment: Qt.AlignHCenter; name: "lock"; size: 72; color: Theme.brand }
        Label {
            objectName: "lockGreeting"
            Layout.alignment: Qt.AlignHCenter
            text: page.viewModel.greeting
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Desbloquea con tu biometría para continuar"
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.bodySize
        }
        PrimaryButton {
            id: unlockButton
            objectName: "unlockButton"
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: "Desbloquear"
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                Icon { name: "fingerprint"; size: 20; color: Theme.onFill }
                Label {
                    text: unlockButton.text
                    textFormat: Text.PlainText
                    color: Theme.onFill
                    font: unlockButton.font
                }
                Item { Layout.fillWidth: true }
            }
            onClicked: page.viewModel.unlock()
        }
        Button {
            objectName: "usePasswordButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "Usar contraseña"
            font.capitalization: Font.MixedCase
            Accessible.name: text
            onClicked: page.viewModel.usePassword()
        }
    }
}
