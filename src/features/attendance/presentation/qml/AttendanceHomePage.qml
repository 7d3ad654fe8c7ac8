pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

Page {
    id: page
    objectName: "attendanceHomePage"
    Accessible.name: title
    title: "Attendance"
    required property AttendanceHomeViewModel viewModel
    background: Rectangle { color: Theme.background }

    // Pull-to-refresh for a keyboard; only the page on top listens.
    Shortcut { sequence: "F5"; enabled: page.visible; onActivated: page.viewModel.reload() }

    header: AttendanceHeader {
        title: "Attendance"
        subtitle: page.viewModel.displayName
        onBackClicked: page.viewModel.back()
        IconToolButton {
            objectName: "teamButton"
            visible: page.viewModel.canManageTeam
            iconName: "groups"
            tip: "Equipo"
            onClicked: page.viewModel.openTeam()
        }
        // A desktop has no pull gesture for most users (a mouse cannot drag
        // a list down): the reload the gesture gives is here, and on F5.
        IconToolButton {
            objectName: "refreshButton"
            iconName: "refresh"
            tip: "Actualizar"
            onClicked: page.viewModel.reload()
        }
        IconToolButton {
            objectName: "signOutButton"
            iconName: "logout"
            tip: "Cerrar sesión"
            onClicked: page.viewModel.signOut()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The range filter.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 8
            Icon { name: "calendar_today"; size: 20; color: Theme.secondaryText }
            Label {
                objectName: "rangeLabel"
                Layout.fillWidth: true
                text: page.viewModel.rangeLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            Button {
                objectName: "filterButton"
                text: "Filtrar"
                flat: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: {
                    page.viewModel.preparePicker()
                    rangeDialog.open()
                }
            }
            IconToolButton {
                objectName: "resetRangeButton"
                visible: !page.viewModel.isDefaultRange
                iconName: "close"
                tip: "Última semana"
                onClicked: page.viewModel.resetRange()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        // What has not reached the service, and the way to it.
        ItemDelegate {
            id: unsentBanner
            objectName: "unsentBanner"
            Layout.fillWidth: true
            visible: page.viewModel.unsentText.length > 0
            focusPolicy: Qt.StrongFocus
            text: page.viewModel.unsentText
            Accessible.name: page.viewModel.unsentText
            onClicked: page.viewModel.openUnsent()
            Keys.onReturnPressed: page.viewModel.openUnsent()
            Keys.onEnterPressed: page.viewModel.openUnsent()
            background: Rectangle {
                color: page.viewModel.unsentRefused ? Theme.errorContainer : Theme.warningContainer
                border.width: unsentBanner.visualFocus ? 2 : 0
                border.color: Theme.brand
            }
            contentItem: RowLayout {
                spacing: 8
                Icon {
                    name: page.viewModel.unsentRefused ? "error_outline" : "cloud_off"
                    size: 20
                    color: page.viewModel.unsentRefused ? Theme.error : Theme.secondaryText
                }
                Label {
                    objectName: "unsentBannerText"
                    Layout.fillWidth: true
                    text: page.viewModel.unsentText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: page.viewModel.unsentRefused ? Theme.errorContainerText : Theme.text
                    font.pixelSize: Theme.bodySmallSize
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
                Icon { name: "chevron_right"; size: 20; color: Theme.secondaryText }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingState { anchors.fill: parent; visible: page.viewModel.body === AttendanceHomeViewModel.Body.Loading }
            MessageBody {
                anchors.fill: parent
                visible: page.viewModel.body === AttendanceHomeViewModel.Body.Error
                icon: "error_outline"
                iconSize: 48
                iconColor: Theme.error
                message: page.viewModel.errorMessage
                messageColor: Theme.text
                retryable: true
                onRetry: page.viewModel.reload()
            }
            // Pulled down like the list, the empty range reloads too.
            Flickable {
                objectName: "emptyHistory"
                anchors.fill: parent
                visible: page.viewModel.body === AttendanceHomeViewModel.Body.Empty
                contentHeight: height + 1  // draggable with nothing to scroll
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (verticalOvershoot < -60) page.viewModel.reload()
                MessageBody {
                    width: parent.width
                    height: parent.height
                    icon: "event_busy"
                    message: "No hay registros en este rango"
                }
            }

            ListView {
                id: list
                objectName: "historyList"
                anchors.fill: parent
                anchors.bottomMargin: 0
                visible: page.viewModel.body === AttendanceHomeViewModel.Body.List
                clip: true
                model: page.viewModel.rows
                bottomMargin: 88
                onDragEnded: if (atYBeginning && verticalOvershoot < -60) page.viewModel.reload()
                // The delegate holds its row's roles, and is itself the row
                // its header or record reads: a changed value reaches just
                // those bindings, and a kept row keeps its delegate.
                delegate: Item {
                    id: entry
                    required property string key
                    required property string kind
                    required property string label
                    required property string total
                    required property string icon
                    required property string checkIn
                    required property string checkOut
                    required property string tail
                    required property string siteName
                    required property string syncLabel
                    required property bool voided
                    required property bool synced
                    required property bool faceVerified
                    required property bool notSent
                    required property bool late
                    width: ListView.view ? ListView.view.width : 0
                    height: entry.kind === "day" ? dayRow.implicitHeight : recordTile.implicitHeight
                    DayHeader {
                        id: dayRow
                        visible: entry.kind === "day"
                        width: entry.width
                        row: entry
                    }
                    RecordRow {
                        id: recordTile
                        visible: entry.kind === "record"
                        width: entry.width
                        row: entry
                        onSyncRequested: page.viewModel.syncNow()
                    }
                }
            }
        }
    }

    component DayHeader: RowLayout {
        id: dayRoot
        property var row: ({kind: "", label: "", total: "", icon: "", checkIn: "", checkOut: "", tail: "", siteName: "", syncLabel: "", voided: false, synced: true, faceVerified: false, notSent: false, late: false})
            objectName: "dayHeader"
            implicitHeight: 40
            Label {
                objectName: "dayLabel"
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: dayRoot.row.label
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.bodySmallSize
                font.weight: Font.Bold
            }
            Label {
                objectName: "dayTotal"
                Layout.rightMargin: 16
                visible: dayRoot.row.total.length > 0
                text: dayRoot.row.total
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
            }
        }

    component RecordRow: Item {
        id: recordRoot
        property var row: ({kind: "", label: "", total: "", icon: "", checkIn: "", checkOut: "", tail: "", siteName: "", syncLabel: "", voided: false, synced: true, faceVerified: false, notSent: false, late: false})
        signal syncRequested()
            objectName: "recordRow"
            implicitHeight: tile.implicitHeight + 8
            InfoCard {
                id: tile
                x: 12; y: 4
                width: parent.width - 24
                implicitHeight: content.implicitHeight + 20
                RowLayout {
                    id: content
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Rectangle {
                        Layout.preferredWidth: 36; Layout.preferredHeight: 36; radius: 18
                        color: recordRoot.row.voided ? Theme.errorContainer : Theme.primaryContainer
                        Icon { anchors.centerIn: parent; name: recordRoot.row.icon; size: 20; color: recordRoot.row.voided ? Theme.error : Theme.brand }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Flow {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                objectName: "lateTag"
                                visible: recordRoot.row.late
                                text: "enviado después"
                                textFormat: Text.PlainText
                                color: Theme.secondaryText
                                font.pixelSize: Theme.tagSize
                                leftPadding: 6; rightPadding: 6; topPadding: 1; bottomPadding: 1
                                background: Rectangle { color: Theme.border; radius: 4 }
                            }
                            Label {
                                objectName: "voidedTag"
                                visible: recordRoot.row.voided
                                text: "Anulado"
                                textFormat: Text.PlainText
                                color: Theme.onFill
                                font.pixelSize: Theme.tagSize
                                font.weight: Font.Bold
                                leftPadding: 6; rightPadding: 6; topPadding: 1; bottomPadding: 1
                                background: Rectangle { color: Theme.error; radius: 4 }
                            }
                            Icon { name: "login"; size: 16; color: recordRoot.row.voided ? Theme.secondaryText : Theme.successDark }
                            Label {
                                objectName: "checkInTime"
                                text: recordRoot.row.checkIn
                                textFormat: Text.PlainText
                                font.strikeout: recordRoot.row.voided
                                color: recordRoot.row.voided ? Theme.secondaryText : Theme.text
                                font.pixelSize: Theme.bodySmallSize
                            }
                            Icon { visible: recordRoot.row.checkOut.length > 0; name: "logout"; size: 16; color: recordRoot.row.voided ? Theme.secondaryText : Theme.error }
                            Label {
                                objectName: "checkOutTime"
                                visible: recordRoot.row.checkOut.length > 0
                                text: recordRoot.row.checkOut
                                textFormat: Text.PlainText
                                font.strikeout: recordRoot.row.voided
                                color: recordRoot.row.voided ? Theme.secondaryText : Theme.text
                                font.pixelSize: Theme.bodySmallSize
                            }
                            Label {
                                objectName: "recordTail"
                                visible: recordRoot.row.tail.length > 0
                                text: recordRoot.row.tail
                                textFormat: Text.PlainText
                                color: Theme.secondaryText
                                font.pixelSize: Theme.bodySmallSize
                            }
                        }
                        RowLayout {
                            visible: recordRoot.row.siteName.length > 0
                            Layout.fillWidth: true
                            spacing: 4
                            Icon { name: "place"; size: 14; color: Theme.secondaryText }
                            Label {
                                objectName: "recordSite"
                                Layout.fillWidth: true
                                text: recordRoot.row.siteName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.secondaryText
                                font.pixelSize: Theme.footnoteSize
                            }
                        }
                    }
                    RowLayout {
                        spacing: 2
                        Icon { visible: recordRoot.row.faceVerified; name: "verified_user"; size: 16; color: Theme.successDark }
                        Icon {
                            name: recordRoot.row.synced ? "cloud_done" : "cloud_off"
                            size: 16
                            color: recordRoot.row.synced ? Theme.success
                                 : recordRoot.row.notSent ? Theme.error : Theme.secondaryText
                        }
                        Label {
                            objectName: "syncedLabel"
                            visible: recordRoot.row.synced || recordRoot.row.notSent
                            text: recordRoot.row.syncLabel
                            textFormat: Text.PlainText
                            color: recordRoot.row.notSent ? Theme.error : Theme.successDark
                            font.pixelSize: Theme.tagSize
                        }
                        ToolButton {
                            objectName: "syncButton"
                            visible: !recordRoot.row.synced && !recordRoot.row.notSent
                            padding: 2
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: "Sincronizar"
                            ToolTip.visible: hovered
                            ToolTip.text: "Sincronizar"
                            onClicked: recordRoot.syncRequested()
                            contentItem: RowLayout {
                                spacing: 2
                                Icon { name: "sync"; size: 14; color: Theme.brand }
                                Label {
                                    text: recordRoot.row.syncLabel
                                    textFormat: Text.PlainText
                                    color: Theme.brand
                                    font.pixelSize: Theme.tagSize
                                    font.weight: Font.DemiBold
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }

    RoundButton {
        id: newCheckInButton
        objectName: "newCheckInButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 64; height: 64
        focusPolicy: Qt.StrongFocus
        Accessible.name: "Marcar asistencia"
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: "Marcar asistencia"
        onClicked: page.viewModel.newCheckIn()
        contentItem: Icon { name: "schedule"; size: 30; color: Theme.onFill }
        background: Rectangle {
            radius: width / 2
            color: newCheckInButton.down ? Theme.brandDark : Theme.brand
            border.width: newCheckInButton.visualFocus ? 3 : 0
            border.color: Theme.brandDark
        }
    }

    HistoryRangeDialog {
        id: rangeDialog
        parent: Overlay.overlay
        picker: page.viewModel.picker
        onAccepted: page.viewModel.confirmPicker()
    }
}
