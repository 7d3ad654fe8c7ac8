import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.QrHost

// Choosing the check-in point this device will host.
Page {
    id: page
    objectName: "qrHostSetupPage"
    required property QrHostSetupViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: "Modo QR Host"

    header: SupervisionHeaderBar {
        title: "Modo QR Host"
        onBack: page.viewModel.back()
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        font.pixelSize: Theme.bodySmallSize
        font.weight: Font.Medium
        color: Theme.fieldLabel
    }
    // Spoken as it appears (see SpokenAlert).
    component ErrorLabel: SpokenAlert {
        id: errorAlert
        Layout.fillWidth: true
        implicitHeight: errorText.implicitHeight
        Label {
            id: errorText
            width: parent.width
            text: errorAlert.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySmallSize
            font.underline: errorAlert.activeFocus
            color: Theme.error
            Accessible.ignored: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        ProgressBar {
            objectName: "sitesProgress"
            Layout.fillWidth: true
            visible: page.viewModel.sitesPhase === QrHostSetupViewModel.Loading
            indeterminate: true
            Accessible.name: "Cargando sitios"
        }
        ErrorLabel {
            objectName: "sitesError"
            visible: page.viewModel.sitesPhase === QrHostSetupViewModel.Error
            text: page.viewModel.sitesError
        }
        FieldLabel {
            visible: page.viewModel.sitesPhase === QrHostSetupViewModel.Loaded
            text: "Sitio"
        }
        ChoiceBox {
            id: siteBox
            objectName: "siteCombo"
            Layout.fillWidth: true
            visible: page.viewModel.sitesPhase === QrHostSetupViewModel.Loaded
            model: page.viewModel.sites
            textRole: "name"
            currentIndex: page.viewModel.siteIndex
            focus: true
            Accessible.name: "Sitio"
            onActivated: (index) => page.viewModel.chooseSite(index)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: page.viewModel.pointsShown
            spacing: 8

            ProgressBar {
                objectName: "pointsProgress"
                Layout.fillWidth: true
                visible: page.viewModel.pointsPhase === QrHostSetupViewModel.Loading
                indeterminate: true
                Accessible.name: "Cargando puntos de control"
            }
            ErrorLabel {
                objectName: "pointsError"
                visible: page.viewModel.pointsPhase === QrHostSetupViewModel.Error
                text: page.viewModel.pointsError
            }
            Label {
                objectName: "pointsEmpty"
                Layout.fillWidth: true
                visible: page.viewModel.pointsEmpty
                text: page.viewModel.pointsEmptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySmallSize
                color: Theme.secondaryText
            }
            FieldLabel {
                visible: page.viewModel.pointsPhase === QrHostSetupViewModel.Loaded && !page.viewModel.pointsEmpty
                text: "Punto de control"
            }
            ChoiceBox {
                id: pointBox
                objectName: "pointCombo"
                Layout.fillWidth: true
                visible: page.viewModel.pointsPhase === QrHostSetupViewModel.Loaded && !page.viewModel.pointsEmpty
                model: page.viewModel.points
                textRole: "name"
                currentIndex: page.viewModel.pointIndex
                Accessible.name: "Punto de control"
                onActivated: (index) => page.viewModel.choosePoint(index)
            }
        }

        Item { Layout.fillHeight: true }

        PrimaryButton {
            id: activateButton
            objectName: "activateButton"
            Layout.fillWidth: true
            text: page.viewModel.activateText
            enabled: page.viewModel.canActivate
            onClicked: page.viewModel.activate()

            // No id inside: the content item is built when the button needs it.
            contentItem: Item {
                implicitWidth: children[0].implicitWidth
                implicitHeight: children[0].implicitHeight
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    BusyIndicator {
                        objectName: "activateSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.viewModel.validating
                        running: visible
                        width: 20
                        height: 20
                        Material.accent: Theme.onFill
                        Accessible.ignored: true
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !page.viewModel.validating
                        name: "qr_code"
                        size: 20
                        color: Theme.onFill
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: activateButton.text
                        textFormat: Text.PlainText
                        font: activateButton.font
                        color: Theme.onFill
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
