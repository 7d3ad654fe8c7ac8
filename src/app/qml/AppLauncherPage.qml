pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo
import Vxgo.Components

Page {
    id: page
    objectName: "appLauncherPage"
    required property LauncherViewModel viewModel
    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                Layout.fillWidth: true
                text: "Vorlantix GO"
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.titleSize
                font.weight: Font.Bold
            }
            ToolButton {
                objectName: "signOutButton"
                contentItem: Icon { name: "logout"; color: Theme.text }
                Accessible.name: "Cerrar sesión"
                ToolTip.visible: hovered
                ToolTip.text: "Cerrar sesión"
                onClicked: page.viewModel.signOut()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4

        Label {
            objectName: "greeting"
            text: page.viewModel.greeting
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.bodySize
        }
        Label {
            text: "Tus aplicaciones"
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            Layout.bottomMargin: 12
        }

        GridView {
            id: grid
            objectName: "appGrid"
            visible: !page.viewModel.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            cellWidth: width / 2
            cellHeight: 170
            model: page.viewModel.apps
            clip: true
            delegate: Item {
                id: cell
                required property var modelData
                width: grid.cellWidth
                height: grid.cellHeight
                AppCard {
                    objectName: "appCard_" + cell.modelData.id
                    anchors.fill: parent
                    anchors.margins: 6
                    app: cell.modelData
                    onOpened: (id) => page.viewModel.open(id)
                }
            }
        }

        Item {
            visible: page.viewModel.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            Label {
                objectName: "noAppsMessage"
                anchors.centerIn: parent
                text: "No tienes aplicaciones asignadas"
                textFormat: Text.PlainText
                color: Theme.secondaryText
                font.pixelSize: Theme.bodySize
            }
        }
    }
}
