import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Auth

// A modal sheet from the bottom of the window to change the access ID.
Drawer {
    id: sheet
    objectName: "tenantSettingsSheet"
    required property LoginViewModel viewModel
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 400
    height: content.implicitHeight + 48
    background: Rectangle { color: Theme.background; radius: 16 }

    onAboutToShow: slugField.text = sheet.viewModel.slug
    onOpened: slugField.field.forceActiveFocus()

    Connections {
        target: sheet.viewModel
        function onSettingsSaved() { sheet.close() }
    }

    function save() { sheet.viewModel.saveSettings(slugField.text) }

    ColumnLayout {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(sheet.width - 48, 480)
        spacing: 12

        Label {
            text: "Configuración"
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.titleSize
            font.weight: Font.Bold
        }
        Label {
            text: "ID de acceso (tenant)"
            textFormat: Text.PlainText
            color: Theme.fieldLabel
            font.pixelSize: Theme.bodySmallSize
            font.weight: Font.Medium
        }
        AppTextField {
            id: slugField
            objectName: "settingsSlugField"
            Layout.fillWidth: true
            placeholderText: "ej. brisano"
            field.Accessible.name: "ID de acceso (tenant)"
            onAccepted: sheet.save()
        }
        PrimaryButton {
            objectName: "settingsSaveButton"
            Layout.fillWidth: true
            text: "Guardar"
            busy: sheet.viewModel.settingsBusy
            onClicked: sheet.save()
        }
    }
}
