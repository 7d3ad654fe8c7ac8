import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Auth

Page {
    id: page
    objectName: "tenantEntryPage"
    required property TenantEntryViewModel viewModel
    background: Rectangle { color: Theme.background }

    function submit() { page.viewModel.submit(accessId.text) }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        spacing: 12

        TenantLogo {
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            logoUrl: ""
            caption: "GO"
            captionIsName: false
        }
        Label {
            text: "ID de acceso Vorlantix"
            textFormat: Text.PlainText
            color: Theme.fieldLabel
            font.pixelSize: Theme.bodySmallSize
            font.weight: Font.Medium
        }
        AppTextField {
            id: accessId
            objectName: "accessIdField"
            Layout.fillWidth: true
            placeholderText: "ej. brisano"
            errorText: page.viewModel.errorText
            field.Accessible.name: "ID de acceso Vorlantix"
            field.focus: true
            onAccepted: page.submit()
        }
        PrimaryButton {
            objectName: "continueButton"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: "Continuar"
            busy: page.viewModel.busy
            onClicked: page.submit()
        }
    }
}
