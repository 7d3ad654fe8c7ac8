import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// Users and crews of the organisation: a tab for each (TeamUsersTab,
// TeamCrewsTab) and the dialogs that create them and assign a crew's
// supervisors.
Page {
    id: page
    objectName: "teamPage"
    required property TeamViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: "Equipo"

    // Qt 6.4's qmllint does not know StandardKey; the line tells it so.
    Shortcut { sequence: StandardKey.Refresh; onActivated: page.viewModel.reload() } // qmllint disable unqualified

    header: Column {
        SupervisionHeaderBar {
            width: parent.width
            title: "Equipo"
            onBack: page.viewModel.back()
        }
        TabBar {
            id: tabs
            objectName: "teamTabs"
            width: parent.width
            currentIndex: page.viewModel.tab
            onCurrentIndexChanged: page.viewModel.tab = currentIndex
            Material.background: Theme.background
            Material.accent: Theme.brand
            TabButton {
                objectName: "usersTab"
                text: "Usuarios"
                font.capitalization: Font.MixedCase
                Accessible.name: text
            }
            TabButton {
                objectName: "crewsTab"
                text: "Cuadrillas"
                font.capitalization: Font.MixedCase
                Accessible.name: text
            }
        }
    }

    LoadingState {
        objectName: "teamLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === TeamViewModel.Loading
    }

    ErrorState {
        objectName: "teamError"
        anchors.fill: parent
        visible: page.viewModel.phase === TeamViewModel.Error
        message: page.viewModel.errorMessage
        onRetry: page.viewModel.reload()
    }

    StackLayout {
        anchors.fill: parent
        visible: page.viewModel.phase === TeamViewModel.Loaded
        currentIndex: tabs.currentIndex

        TeamUsersTab { viewModel: page.viewModel }
        TeamCrewsTab {
            viewModel: page.viewModel
            onAssignRequested: (crewId) => assignDialog.openFor(crewId)
        }
    }

    // The floating create button; its label follows the tab.
    Button {
        id: createButton
        objectName: "createButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: page.viewModel.createLabel
        font.capitalization: Font.MixedCase
        font.weight: Font.DemiBold
        Material.background: Theme.brand
        Material.foreground: Theme.onFill
        Material.elevation: 6
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitHeight: 52
        leftPadding: 16
        rightPadding: 20
        contentItem: Row {
            spacing: 8
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "add"; size: 22; color: Theme.onFill }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: createButton.text
                textFormat: Text.PlainText
                font: createButton.font
                color: Theme.onFill
                Accessible.ignored: true
            }
        }
        background: Rectangle {
            radius: 16
            color: createButton.down ? Theme.brandDark : Theme.brand
            border.width: createButton.visualFocus ? 2 : 0
            border.color: Theme.brandDark
        }
        onClicked: page.viewModel.tab === 0 ? createUserDialog.open() : createCrewDialog.open()
    }

    TeamCreateUserDialog {
        id: createUserDialog
        viewModel: page.viewModel
    }

    TeamCreateCrewDialog {
        id: createCrewDialog
        viewModel: page.viewModel
    }

    TeamAssignDialog {
        id: assignDialog
        viewModel: page.viewModel
    }
}
