pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

Page {
    id: page
    objectName: "siteListPage"
    Accessible.name: title
    title: "Nuevo check-in"
    required property SiteListViewModel viewModel
    background: Rectangle { color: Theme.background }

    // Pull-to-refresh for a keyboard; only the page on top listens.
    Shortcut { sequence: "F5"; enabled: page.visible; onActivated: page.viewModel.refresh() }

    header: AttendanceHeader {
        title: "Nuevo check-in"
        onBackClicked: page.viewModel.back()
        IconToolButton {
            objectName: "refreshButton"
            iconName: "refresh"
            tip: "Actualizar"
            onClicked: page.viewModel.refresh()
        }
    }

    LoadingState { anchors.fill: parent; visible: page.viewModel.body === SiteListViewModel.Body.Loading }
    MessageBody {
        anchors.fill: parent
        visible: page.viewModel.body === SiteListViewModel.Body.Empty
        icon: "business"
        message: "No hay sitios asignados"
    }
    MessageBody {
        anchors.fill: parent
        visible: page.viewModel.body === SiteListViewModel.Body.Error
        icon: "error_outline"
        iconSize: 48
        iconColor: Theme.error
        message: page.viewModel.errorMessage
        messageColor: Theme.text
        retryable: true
        onRetry: page.viewModel.retry()
    }

    ListView {
        id: list
        objectName: "siteList"
        anchors.fill: parent
        anchors.margins: 16
        visible: page.viewModel.body === SiteListViewModel.Body.List
        spacing: 10
        clip: true
        model: page.viewModel.sites
        activeFocusOnTab: true
        keyNavigationEnabled: true
        onDragEnded: if (atYBeginning && verticalOvershoot < -60) page.viewModel.refresh()
        delegate: ItemDelegate {
            id: card
            objectName: "siteCard"
            required property string key
            required property string name
            required property string address
            // Not "icon": a button has its own.
            required property string iconName
            required property int index
            width: ListView.view ? ListView.view.width : 0
            focusPolicy: Qt.StrongFocus
            padding: 14
            text: card.name
            Accessible.name: card.address.length > 0 ? card.name + ", " + card.address : card.name
            onClicked: page.viewModel.open(index)
            Keys.onReturnPressed: page.viewModel.open(index)
            Keys.onEnterPressed: page.viewModel.open(index)
            background: Rectangle {
                radius: Theme.radius
                color: card.down ? Theme.brandPressed : Theme.background
                border.width: card.visualFocus ? 2 : 1
                border.color: card.visualFocus ? Theme.brand : Theme.border
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40; Layout.preferredHeight: 40; radius: 10
                    color: Theme.primaryContainer
                    Icon { objectName: "siteIcon"; anchors.centerIn: parent; name: card.iconName; color: Theme.brand }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "siteName"
                        Layout.fillWidth: true
                        text: card.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.Bold
                    }
                    Label {
                        objectName: "siteAddress"
                        visible: card.address.length > 0
                        Layout.fillWidth: true
                        text: card.address
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondaryText
                        font.pixelSize: Theme.captionSize
                    }
                }
                Icon { name: "chevron_right"; color: Theme.secondaryText }
            }
        }
    }
}
