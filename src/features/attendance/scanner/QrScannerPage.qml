import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Scanner

Page {
    id: page
    objectName: "qrScannerPage"
    Accessible.name: title
    title: "Escanear QR"
    required property QrScannerViewModel viewModel
    // Black around the camera's picture, and a dark veil under the texts
    // laid over it: the picture is not a page of the theme.
    background: Rectangle { color: "#000000" }

    header: AttendanceHeader {
        title: "Escanear QR"
        onBackClicked: page.viewModel.back()
        // Only a camera with a torch has the button, and whether it has one
        // is known once the camera runs.
        IconToolButton {
            objectName: "torchButton"
            visible: page.viewModel.torchAvailable
            iconName: page.viewModel.torchOn ? "flash_on" : "flash_off"
            tip: "Linterna"
            onClicked: page.viewModel.toggleTorch()
        }
    }

    VideoOutput {
        id: output
        objectName: "scannerVideo"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        visible: page.viewModel.status === QrScannerViewModel.Status.Scanning
        Component.onCompleted: page.viewModel.videoSink = output.videoSink
    }

    // A sighting aid only: codes outside it are read too.
    Rectangle {
        visible: page.viewModel.status === QrScannerViewModel.Status.Scanning
        anchors.centerIn: parent
        width: 240; height: 240
        color: "transparent"
        border.color: Theme.onFill
        border.width: 3
        radius: 12
    }
    Label {
        objectName: "scannerHint"
        visible: page.viewModel.status === QrScannerViewModel.Status.Scanning
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: Math.min(parent.width - 32, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Apunta al código QR del supervisor"
        textFormat: Text.PlainText
        color: Theme.onFill
        font.pixelSize: Theme.bodySize
        background: Rectangle { color: "#99000000"; radius: 8 }
        padding: 8
    }

    ColumnLayout {
        visible: page.viewModel.status === QrScannerViewModel.Status.Unavailable
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Icon { Layout.alignment: Qt.AlignHCenter; name: "no_photography"; size: 48; color: Theme.onFill }
        Label {
            objectName: "scannerMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.viewModel.message
            textFormat: Text.PlainText
            color: Theme.onFill
            font.pixelSize: Theme.bodySize
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
