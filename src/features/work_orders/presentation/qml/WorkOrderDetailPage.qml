pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.WorkOrders

// One order: its items and the actions its status allows.
Page {
    id: page
    objectName: "workOrderDetailPage"
    required property WorkOrderDetailViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: "Orden de servicio"

    header: WorkOrderToolBar {
        title: "Orden de servicio"
        onBack: page.viewModel.back()
    }

    component ActionButton: Button {
        id: action
        property string iconName
        property color tint: Theme.onFill
        property color fill: Theme.brand
        property bool outlined: false
        Layout.fillWidth: true
        implicitHeight: 48
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        // No id inside: the content item is built when the button needs it.
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: action.iconName
                    size: 20
                    color: action.enabled ? action.tint : Theme.secondaryText
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.text
                    textFormat: Text.PlainText
                    font: action.font
                    color: action.enabled ? action.tint : Theme.secondaryText
                    Accessible.ignored: true
                }
            }
        }
        background: Rectangle {
            radius: Theme.radius
            color: action.outlined ? "transparent" : (action.enabled ? action.fill : Theme.disabledFill)
            opacity: action.down ? 0.85 : 1
            border.width: action.outlined || action.visualFocus ? (action.visualFocus ? 2 : 1) : 0
            border.color: action.visualFocus ? Theme.brandDark : action.tint
        }
    }

    LoadingState {
        objectName: "detailLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === WorkOrderDetailViewModel.Loading
    }

    Label {
        objectName: "detailMissing"
        anchors.centerIn: parent
        visible: page.viewModel.phase === WorkOrderDetailViewModel.Missing
        text: page.viewModel.missingText
        textFormat: Text.PlainText
        font.pixelSize: Theme.bodySize
        color: Theme.text
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: page.viewModel.phase === WorkOrderDetailViewModel.Found
        contentHeight: detail.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: detail
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "detailTitle"
                    Layout.fillWidth: true
                    text: page.viewModel.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Bold
                    color: Theme.text
                }
                WorkOrderStatusChip { objectName: "detailStatus"; style: page.viewModel.style }
            }
            Label {
                objectName: "detailInstalled"
                text: page.viewModel.installedText
                textFormat: Text.PlainText
                font.pixelSize: Theme.bodySmallSize
                color: Theme.secondaryText
            }
            Label {
                objectName: "detailNotes"
                Layout.fillWidth: true
                visible: page.viewModel.notes.length > 0
                text: page.viewModel.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySmallSize
                color: Theme.text
            }
            ActionButton {
                objectName: "startButton"
                visible: page.viewModel.showStart
                text: "Iniciar orden"
                iconName: "play_arrow"
                onClicked: page.viewModel.start()
            }
            Label {
                Layout.topMargin: 8
                text: "Ítems"
                textFormat: Text.PlainText
                font.pixelSize: Theme.sectionTitleSize
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Repeater {
                model: page.viewModel.items
                delegate: RowLayout {
                    id: tile
                    required property string itemId
                    required property string description
                    required property string subtitle
                    required property bool installed
                    required property bool canInstall
                    objectName: "itemTile_" + tile.itemId
                    Layout.fillWidth: true
                    Layout.minimumHeight: 56
                    spacing: 12
                    Icon {
                        name: tile.installed ? "check_circle" : "radio_button_unchecked"
                        size: 24
                        color: tile.installed ? Theme.success : Theme.secondaryText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "itemDescription"
                            Layout.fillWidth: true
                            text: tile.description
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.bodySize
                            color: Theme.text
                        }
                        Label {
                            objectName: "itemSubtitle"
                            Layout.fillWidth: true
                            text: tile.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.captionSize
                            color: Theme.secondaryText
                        }
                    }
                    DialogButton {
                        objectName: "installButton"
                        visible: tile.canInstall
                        text: "Instalar"
                        onClicked: installDialog.ask(tile.itemId, tile.description)
                    }
                    Label {
                        objectName: "installedLabel"
                        visible: tile.installed
                        text: "Instalado"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                        color: Theme.successDark
                    }
                }
            }
            ActionButton {
                objectName: "blockButton"
                Layout.topMargin: 8
                visible: page.viewModel.showBlock
                text: "Reportar bloqueo"
                iconName: "block"
                outlined: true
                tint: Theme.error
                onClicked: blockageDialog.open()
            }
            ActionButton {
                objectName: "completeButton"
                text: "Completar orden"
                iconName: "check"
                fill: Theme.successDark
                enabled: page.viewModel.canComplete
                onClicked: page.viewModel.complete()
            }
            Label {
                objectName: "completeHint"
                Layout.fillWidth: true
                visible: page.viewModel.showHint
                text: page.viewModel.hintText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryText
            }
        }
    }

    component DialogArea: TextArea {
        id: area
        property bool failed: false
        Layout.fillWidth: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: Theme.bodySize
        selectByMouse: true
        // Tab and Shift+Tab go on through the dialog, as in every other
        // form, rather than typing a tab into the text.
        Keys.onTabPressed: (event) => {
            area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
        Keys.onBacktabPressed: (event) => {
            area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
        }
        background: Rectangle {
            radius: Theme.radius
            color: "transparent"
            border.width: area.activeFocus ? 2 : 1
            border.color: area.failed ? Theme.error : area.activeFocus ? Theme.brand : Theme.border
        }
    }

    // "Instalar ítem": Ctrl+Enter installs, Enter starts a new line.
    AppDialog {
        id: installDialog
        objectName: "installDialog"
        title: "Instalar ítem"
        mainActionFirst: false
        property string itemId
        property string description

        function ask(id, text) {
            itemId = id
            description = text
            open()
        }
        function install() {
            close()
            page.viewModel.install(itemId, notesField.text)
        }
        onAboutToShow: notesField.text = ""
        onOpened: notesField.forceActiveFocus()

        Label {
            objectName: "installDescription"
            Layout.fillWidth: true
            text: installDialog.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySmallSize
            color: Theme.secondaryText
        }
        LabelledField {
            label: "Notas (opcional)"
            DialogArea {
                id: notesField
                objectName: "installNotes"
                Layout.preferredHeight: Math.max(implicitHeight, 2 * font.pixelSize * 1.4 + topPadding + bottomPadding)
                Accessible.name: "Notas (opcional)"
                Keys.onPressed: (event) => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)) {
                        installDialog.install()
                        event.accepted = true
                    }
                }
            }
        }
        buttons: [
            DialogButton { objectName: "installCancel"; text: "Cancelar"; onClicked: installDialog.close() },
            DialogButton { objectName: "installConfirm"; text: "Instalar"; onClicked: installDialog.install() }
        ]
    }

    // "Reportar bloqueo": a blank reason keeps the dialog open with the
    // error under the field until it closes.
    AppDialog {
        id: blockageDialog
        objectName: "blockageDialog"
        title: "Reportar bloqueo"
        mainActionFirst: false
        property string errorText: ""

        function report() {
            const error = page.viewModel.reportBlockage(reasonField.text)
            // A blank reason: the error takes the focus and is spoken (see
            // SpokenAlert), again on a second try; typing goes back into
            // the field.
            if (error.length > 0) {
                errorText = error
                blockageAlert.announce()
            } else {
                close()
            }
        }
        onAboutToShow: {
            reasonField.text = ""
            errorText = ""
        }
        onOpened: reasonField.forceActiveFocus()

        LabelledField {
            label: "Motivo del bloqueo"
            failed: blockageDialog.errorText.length > 0
            DialogArea {
                id: reasonField
                objectName: "blockageReason"
                Layout.preferredHeight: Math.max(implicitHeight, 3 * font.pixelSize * 1.4 + topPadding + bottomPadding)
                failed: blockageDialog.errorText.length > 0
                Accessible.name: "Motivo del bloqueo"
                Accessible.description: blockageDialog.errorText
                Keys.onPressed: (event) => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)) {
                        blockageDialog.report()
                        event.accepted = true
                    }
                }
            }
        }
        SpokenAlert {
            id: blockageAlert
            objectName: "blockageErrorAlert"
            Layout.fillWidth: true
            implicitHeight: blockageError.implicitHeight
            visible: blockageDialog.errorText.length > 0
            text: blockageDialog.errorText
            returnTo: reasonField
            Label {
                id: blockageError
                objectName: "blockageError"
                width: parent.width
                text: blockageDialog.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnoteSize
                font.underline: parent.activeFocus
                color: Theme.error
                Accessible.ignored: true
            }
        }
        buttons: [
            DialogButton { objectName: "blockageCancel"; text: "Cancelar"; onClicked: blockageDialog.close() },
            DialogButton { objectName: "blockageConfirm"; text: "Reportar"; onClicked: blockageDialog.report() }
        ]
    }
}
