import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// Users and crews of the organisation.
Page {
    id: page
    objectName: "teamPage"
    required property TeamViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: "Equipo"

    Shortcut { sequence: StandardKey.Refresh; onActivated: page.viewModel.reload() }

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

    component SecondaryLabel: Label {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.captionSize
        color: Theme.secondaryText
    }
    component EmptyLabel: Label {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: Theme.bodySize
        color: Theme.secondaryText
    }

    LoadingState {
        objectName: "teamLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === "loading"
    }

    ErrorState {
        objectName: "teamError"
        anchors.fill: parent
        visible: page.viewModel.phase === "error"
        message: page.viewModel.errorMessage
        onRetry: page.viewModel.reload()
    }

    StackLayout {
        anchors.fill: parent
        visible: page.viewModel.phase === "loaded"
        currentIndex: tabs.currentIndex

        // Users.
        Item {
            EmptyLabel {
                objectName: "usersEmpty"
                visible: page.viewModel.users.length === 0
                text: "No hay usuarios"
            }
            ListView {
                objectName: "usersList"
                anchors.fill: parent
                bottomMargin: 88
                clip: true
                model: page.viewModel.users
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: userRow
                    required property var modelData
                    required property int index
                    objectName: "userRow_" + modelData.id
                    width: ListView.view.width
                    height: 72

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12

                        Rectangle {
                            width: 40; height: 40; radius: 20
                            color: Theme.primaryContainer
                            Label {
                                objectName: "userInitial"
                                anchors.centerIn: parent
                                text: userRow.modelData.initial
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.subtitleSize
                                font.weight: Font.DemiBold
                                color: Theme.primaryContainerText
                                Accessible.ignored: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Label {
                                    objectName: "userName"
                                    Layout.fillWidth: !supervisorChip.visible
                                    Layout.maximumWidth: userRow.width - 180
                                    text: userRow.modelData.displayName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.bodySize
                                    color: Theme.text
                                }
                                Rectangle {
                                    id: supervisorChip
                                    visible: userRow.modelData.isSupervisor
                                    radius: height / 2
                                    color: Theme.primaryContainer
                                    implicitWidth: chipLabel.implicitWidth + 14
                                    implicitHeight: chipLabel.implicitHeight + 4
                                    Label {
                                        id: chipLabel
                                        objectName: "supervisorChip"
                                        anchors.centerIn: parent
                                        text: "Supervisor"
                                        textFormat: Text.PlainText
                                        font.pixelSize: Theme.tagSize
                                        font.weight: Font.DemiBold
                                        color: Theme.primaryContainerText
                                    }
                                }
                                Item { Layout.fillWidth: supervisorChip.visible }
                            }
                            SecondaryLabel {
                                objectName: "userStatus"
                                Layout.fillWidth: true
                                text: userRow.modelData.statusLine
                            }
                        }
                        Switch {
                            id: activeSwitch
                            objectName: "activeSwitch"
                            checked: userRow.modelData.active
                            // Drawn here so that it looks the same with every
                            // scene graph renderer.
                            indicator: Rectangle {
                                implicitWidth: 44
                                implicitHeight: 24
                                x: activeSwitch.width - width - activeSwitch.rightPadding
                                y: (activeSwitch.height - height) / 2
                                radius: 12
                                color: activeSwitch.checked ? Theme.successDark : Theme.inactive
                                border.width: activeSwitch.visualFocus ? 2 : 0
                                border.color: Theme.brandDark
                                Rectangle {
                                    width: 18
                                    height: 18
                                    radius: 9
                                    y: 3
                                    x: activeSwitch.checked ? parent.width - width - 3 : 3
                                    color: Theme.onFill
                                }
                            }
                            Accessible.name: "Activo: " + userRow.modelData.displayName
                            onToggled: page.viewModel.setUserActive(userRow.modelData.id, checked)
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: Theme.border
                    }
                }
            }
        }

        // Crews.
        Item {
            EmptyLabel {
                objectName: "crewsEmpty"
                visible: page.viewModel.crews.length === 0
                text: "No hay cuadrillas"
            }
            ListView {
                objectName: "crewsList"
                anchors.fill: parent
                bottomMargin: 88
                clip: true
                model: page.viewModel.crews
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: crewRow
                    required property var modelData
                    objectName: "crewRow_" + modelData.id
                    width: ListView.view.width
                    height: 72

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 12
                        Icon { name: "groups"; size: 26; color: Theme.secondaryText }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "crewName"
                                Layout.fillWidth: true
                                text: crewRow.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Theme.bodySize
                                color: Theme.text
                            }
                            SecondaryLabel {
                                objectName: "crewSupervisors"
                                Layout.fillWidth: true
                                text: crewRow.modelData.supervisorsLine
                            }
                        }
                        DialogButton {
                            objectName: "assignButton"
                            text: "Asignar"
                            onClicked: assignDialog.openFor(crewRow.modelData.id)
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: Theme.border
                    }
                }
            }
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

    AppDialog {
        id: createUserDialog
        objectName: "createUserDialog"
        title: "Crear usuario"

        function create() {
            if (page.viewModel.createUser(nameField.text, usernameField.text, supervisorBox.checked))
                close()
        }
        onAboutToShow: {
            nameField.text = ""
            usernameField.text = ""
            supervisorBox.checked = false
        }
        onOpened: nameField.forceActiveFocus()

        LabelledField {
            label: "Nombre"
            DialogTextField {
                id: nameField
                objectName: "userNameField"
                capitalizeWords: true
                placeholderText: "Nombre"
                Accessible.name: "Nombre"
                onAccepted: createUserDialog.create()
            }
        }
        LabelledField {
            label: "Usuario"
            DialogTextField {
                id: usernameField
                objectName: "userUsernameField"
                placeholderText: "Usuario"
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: "Usuario"
                onAccepted: createUserDialog.create()
            }
        }
        CheckBox {
            id: supervisorBox
            objectName: "userSupervisorBox"
            text: "Es supervisor"
            Accessible.name: text
        }

        buttons: [
            DialogButton {
                objectName: "createUserConfirm"
                text: "Crear"
                onClicked: createUserDialog.create()
            },
            DialogButton {
                objectName: "createUserCancel"
                text: "Cancelar"
                onClicked: createUserDialog.close()
            }
        ]
    }

    AppDialog {
        id: createCrewDialog
        objectName: "createCrewDialog"
        title: "Crear cuadrilla"

        function create() {
            if (page.viewModel.createCrew(crewNameField.text)) close()
        }
        onAboutToShow: crewNameField.text = ""
        onOpened: crewNameField.forceActiveFocus()

        LabelledField {
            label: "Nombre de la cuadrilla"
            DialogTextField {
                id: crewNameField
                objectName: "crewNameField"
                capitalizeWords: true
                placeholderText: "Nombre de la cuadrilla"
                Accessible.name: "Nombre de la cuadrilla"
                onAccepted: createCrewDialog.create()
            }
        }

        buttons: [
            DialogButton {
                objectName: "createCrewConfirm"
                text: "Crear"
                onClicked: createCrewDialog.create()
            },
            DialogButton {
                objectName: "createCrewCancel"
                text: "Cancelar"
                onClicked: createCrewDialog.close()
            }
        ]
    }

    AppDialog {
        id: assignDialog
        objectName: "assignDialog"
        title: "Asignar supervisores"
        property bool saved: false

        function openFor(crewId) {
            page.viewModel.beginAssign(crewId)
            saved = false
            open()
        }
        function save() {
            saved = true
            page.viewModel.saveAssign()
            close()
        }
        onClosed: if (!saved) page.viewModel.cancelAssign()
        onOpened: (candidates.count > 0 ? candidates.itemAt(0) : assignSave).forceActiveFocus()

        Label {
            objectName: "assignEmpty"
            Layout.fillWidth: true
            visible: page.viewModel.assignCandidates.length === 0
            text: "No hay supervisores disponibles. Marca usuarios como supervisor primero."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySmallSize
            color: Theme.secondaryText
        }
        Repeater {
            id: candidates
            model: page.viewModel.assignCandidates
            delegate: CheckBox {
                id: candidate
                required property var modelData
                objectName: "candidate_" + modelData.id
                Layout.fillWidth: true
                checked: modelData.selected
                text: modelData.displayName
                Accessible.name: modelData.displayName + " " + modelData.username
                Keys.onReturnPressed: assignDialog.save()
                Keys.onEnterPressed: assignDialog.save()
                onToggled: page.viewModel.setAssignSelected(modelData.id, checked)
                contentItem: Column {
                    leftPadding: candidate.indicator.width + candidate.spacing
                    Label {
                        text: candidate.modelData.displayName
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.bodySize
                        color: Theme.text
                        Accessible.ignored: true
                    }
                    Label {
                        text: candidate.modelData.username
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondaryText
                        Accessible.ignored: true
                    }
                }
            }
        }

        buttons: [
            DialogButton {
                id: assignSave
                objectName: "assignSave"
                text: "Guardar"
                onClicked: assignDialog.save()
            },
            DialogButton {
                objectName: "assignCancel"
                text: "Cancelar"
                onClicked: assignDialog.close()
            }
        ]
    }
}
