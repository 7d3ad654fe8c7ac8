import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Auth

Page {
    id: page
    objectName: "loginPage"
    required property LoginViewModel viewModel
    property bool passwordHidden: true
    background: Rectangle { color: Theme.background }

    function submit() { page.viewModel.submit(username.text, password.text) }

    ToolButton {
        objectName: "settingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        contentItem: Icon { name: "settings"; color: Theme.text }
        Accessible.name: "Configuración"
        ToolTip.visible: hovered
        ToolTip.text: "Configuración"
        onClicked: settingsSheet.open()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        spacing: 8

        TenantLogo {
            objectName: "loginTenantLogo"
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            logoUrl: page.viewModel.logoUrl
            caption: page.viewModel.caption
            captionIsName: page.viewModel.captionIsName
        }

        FieldLabel { text: "Usuario" }
        AppTextField {
            id: username
            objectName: "usernameField"
            Layout.fillWidth: true
            placeholderText: "Usuario"
            field.focus: true
            onAccepted: password.field.forceActiveFocus()
        }

        FieldLabel { text: "Contraseña"; Layout.topMargin: 8 }
        AppTextField {
            id: password
            objectName: "passwordField"
            Layout.fillWidth: true
            placeholderText: "Contraseña"
            echoMode: page.passwordHidden ? TextInput.Password : TextInput.Normal
            field.passwordCharacter: "•"
            // Read by the screenshot keeper: no picture is taken of a password in clear.
            readonly property bool secretShown: !page.passwordHidden && text.length > 0
            trailing: eye
            onAccepted: page.submit()
            // Qt reports no accessible name for a password field whatever it is
            // given, so screen readers take the field's label from its description.
            Binding { target: password.field.Accessible; property: "description"; value: "Contraseña" }

            ToolButton {
                id: eye
                objectName: "togglePasswordButton"
                parent: password.field
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon { name: page.passwordHidden ? "visibility" : "visibility_off"; color: Theme.secondaryText }
                Accessible.name: page.passwordHidden ? "Mostrar contraseña" : "Ocultar contraseña"
                onClicked: page.passwordHidden = !page.passwordHidden
            }
        }

        Rectangle {
            objectName: "loginErrorBox"
            visible: page.viewModel.errorText.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 8
            radius: Theme.radius
            color: Theme.errorContainer
            border.width: errorAlert.activeFocus ? 2 : 0
            border.color: Theme.error
            implicitHeight: errorRow.implicitHeight + 24
            // Spoken when it appears; Shift+Tab goes back to the password.
            SpokenAlert {
                id: errorAlert
                objectName: "loginErrorAlert"
                anchors.fill: parent
                text: page.viewModel.errorText
            }
            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Icon { name: "error_outline"; size: 20; color: Theme.error }
                Label {
                    objectName: "loginErrorText"
                    Layout.fillWidth: true
                    text: page.viewModel.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Theme.bodySmallSize
                    Accessible.ignored: true
                }
            }
        }

        PrimaryButton {
            objectName: "signInButton"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: "Iniciar sesión"
            busy: page.viewModel.signingIn
            onClicked: page.submit()
        }
    }

    TenantSettingsSheet {
        id: settingsSheet
        viewModel: page.viewModel
    }

    component FieldLabel: Label {
        textFormat: Text.PlainText
        color: Theme.fieldLabel
        font.pixelSize: Theme.bodySmallSize
        font.weight: Font.Medium
    }
}
