pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// What of the worker's check-ins and check-outs has not reached the service.
Page {
    id: page
    objectName: "unsentEntriesPage"
    Accessible.name: title
    title: "Registros sin enviar"
    required property UnsentEntriesViewModel viewModel
    background: Rectangle { color: Theme.background }

    Shortcut { sequence: "F5"; enabled: page.visible; onActivated: page.viewModel.reload() }

    header: AttendanceHeader {
        title: "Registros sin enviar"
        subtitle: page.viewModel.summary
        onBackClicked: page.viewModel.back()
        IconToolButton {
            objectName: "copyReportButton"
            iconName: "content_copy"
            tip: "Copiar"
            enabled: page.viewModel.rows.count > 0
            onClicked: page.viewModel.copyReport()
        }
        IconToolButton {
            objectName: "saveReportButton"
            iconName: "save_alt"
            tip: "Guardar"
            enabled: page.viewModel.rows.count > 0
            onClicked: page.viewModel.saveReport()
        }
    }

    LoadingState { anchors.fill: parent; visible: page.viewModel.loading }
    MessageBody {
        anchors.fill: parent
        visible: !page.viewModel.loading && page.viewModel.rows.count === 0
        icon: "cloud_done"
        iconColor: Theme.success
        message: "Todo se ha enviado"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        visible: !page.viewModel.loading && page.viewModel.rows.count > 0

        Button {
            id: retryAllButton
            objectName: "retryAllButton"
            Layout.alignment: Qt.AlignRight
            text: "Reintentar todo"
            flat: true
            focus: true
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: page.viewModel.retryAll()
        }

        ListView {
            id: list
            objectName: "unsentList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            clip: true
            model: page.viewModel.rows
            delegate: InfoCard {
                id: card
                objectName: "unsentEntry"
                required property real entryId
                required property string kind
                required property string site
                required property string when
                required property string stateText
                required property bool refused
                required property bool sending
                required property string reason
                required property string attempts
                required property string lastTry
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: body.implicitHeight + 24
                border.color: card.refused ? Theme.error : Theme.border
                ColumnLayout {
                    id: body
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            objectName: "unsentKind"
                            text: card.kind
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.Bold
                        }
                        Label {
                            objectName: "unsentSite"
                            Layout.fillWidth: true
                            text: card.site
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.bodySmallSize
                        }
                        Label {
                            objectName: "unsentState"
                            text: card.stateText
                            textFormat: Text.PlainText
                            color: card.refused ? Theme.error : Theme.secondaryText
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.DemiBold
                        }
                    }
                    Label {
                        objectName: "unsentWhen"
                        Layout.fillWidth: true
                        text: card.when
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondaryText
                        font.pixelSize: Theme.captionSize
                    }
                    Label {
                        objectName: "unsentReason"
                        visible: card.reason.length > 0
                        Layout.fillWidth: true
                        text: "Motivo: " + card.reason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: card.refused ? Theme.errorContainerText : Theme.text
                        font.pixelSize: Theme.captionSize
                    }
                    Label {
                        objectName: "unsentAttempts"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: card.attempts.length > 0 && card.lastTry.length > 0 ? card.attempts + " · " + card.lastTry : card.attempts + card.lastTry
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondaryText
                        font.pixelSize: Theme.footnoteSize
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignRight
                        spacing: 4
                        DialogButton {
                            objectName: "dismissButton"
                            visible: card.refused
                            text: "Descartar"
                            onClicked: {
                                dismissDialog.entryId = card.entryId
                                dismissDialog.open()
                            }
                        }
                        DialogButton {
                            objectName: "retryButton"
                            enabled: !card.sending
                            text: "Reintentar"
                            onClicked: page.viewModel.retry(card.entryId)
                        }
                    }
                }
            }
        }
    }

    AppDialog {
        id: dismissDialog
        objectName: "dismissDialog"
        property real entryId: 0
        title: "¿Descartar este registro?"
        Label {
            Layout.fillWidth: true
            text: "No se volverá a enviar. El registro queda en este equipo marcado como no enviado; copia o guarda los datos para resolverlo con tu supervisor."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.bodySmallSize
        }
        buttons: [
            DialogButton {
                objectName: "confirmDismissButton"
                text: "Descartar"
                onClicked: {
                    page.viewModel.dismiss(dismissDialog.entryId)
                    dismissDialog.close()
                }
            },
            DialogButton {
                objectName: "cancelDismissButton"
                text: "Cancelar"
                focus: true
                onClicked: dismissDialog.close()
            }
        ]
    }
}
