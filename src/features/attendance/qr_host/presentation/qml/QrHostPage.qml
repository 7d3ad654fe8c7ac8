import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.QrHost

// The kiosk: the rotating check-in code of one point. F11 toggles full
// screen; "Detener" ends the host session, going back leaves it running.
Page {
    id: page
    objectName: "qrHostPage"
    required property QrHostViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: page.viewModel.title

    Component.onDestruction: if (page.viewModel) page.viewModel.pageClosed()

    Shortcut {
        sequence: "F11"
        // The application has one window; this also works while the
        // window is not the focused one (a kiosk left unattended).
        context: Qt.ApplicationShortcut
        onActivated: {
            const w = page.Window.window
            if (!w) return
            if (w.visibility === Window.FullScreen) w.showNormal()
            else w.showFullScreen()
        }
    }

    header: SupervisionHeaderBar {
        title: page.viewModel.title
        onBack: page.viewModel.back()

        SupervisionAction {
            objectName: "stopButton"
            iconName: "stop_circle"
            label: "Detener"
            showLabel: true
            tint: Theme.error
            onClicked: page.viewModel.stop()
        }
    }

    LoadingState {
        objectName: "qrHostLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === QrHostViewModel.Loading
    }

    // Spoken as it appears (see SpokenAlert).
    SpokenAlert {
        objectName: "qrHostError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        height: qrHostErrorText.implicitHeight
        visible: page.viewModel.phase === QrHostViewModel.Error
        text: page.viewModel.errorMessage
        Label {
            id: qrHostErrorText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: parent.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            font.underline: parent.activeFocus
            color: Theme.text
            Accessible.ignored: true
        }
    }

    Flickable {
        anchors.fill: parent
        visible: page.viewModel.phase === QrHostViewModel.Active
        contentHeight: Math.max(activeColumn.implicitHeight + 48, height)
        clip: true

        ColumnLayout {
            id: activeColumn
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 240 + 32
                height: 240 + 32
                radius: 16
                // A scanner needs the code's quiet zone white, whatever the
                // page's colours are.
                color: "#FFFFFF"
                border.width: 1
                border.color: Theme.border

                QrCodeItem {
                    objectName: "qrCode"
                    anchors.centerIn: parent
                    width: 240
                    height: 240
                    text: page.viewModel.qrText
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Código QR de asistencia"
                }
            }
            Label {
                objectName: "qrRenewal"
                Layout.alignment: Qt.AlignHCenter
                text: page.viewModel.renewalText
                textFormat: Text.PlainText
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Label {
                objectName: "qrHint"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: page.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.viewModel.hintText
                textFormat: Text.PlainText
                font.pixelSize: Theme.bodySmallSize
                color: Theme.secondaryText
            }
        }
    }
}
