pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.WorkOrders

// The worker's orders, earliest due date first.
Page {
    id: page
    objectName: "workOrderListPage"
    required property WorkOrderListViewModel viewModel
    background: Rectangle { color: Theme.background }
    Accessible.name: "Órdenes de servicio"

    // Qt 6.4's qmllint does not know StandardKey; the line tells it so.
    Shortcut { sequence: StandardKey.Refresh; onActivated: page.viewModel.reload() } // qmllint disable unqualified

    header: WorkOrderToolBar {
        title: "Órdenes de servicio"
        onBack: page.viewModel.back()
        // A desktop has no pull gesture for most users (a mouse cannot drag
        // a list down): the reload the gesture gives is here, and on F5.
        ToolButton {
            objectName: "refreshButton"
            contentItem: Icon { name: "refresh"; size: 22; color: Theme.text }
            Accessible.name: "Actualizar"
            ToolTip.text: "Actualizar"
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 500
            onClicked: page.viewModel.reload()
        }
    }

    LoadingState {
        objectName: "ordersLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === WorkOrderListViewModel.Loading
    }

    ErrorState {
        objectName: "ordersError"
        anchors.fill: parent
        visible: page.viewModel.phase === WorkOrderListViewModel.Error
        message: page.viewModel.errorMessage
        onRetry: page.viewModel.reload()
    }

    Flickable {
        id: list
        objectName: "ordersList"
        anchors.fill: parent
        visible: page.viewModel.phase === WorkOrderListViewModel.Loaded
        contentHeight: Math.max(cards.implicitHeight + 32, height + 1)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // Pulling the list down and letting go reloads it.
        onDragEnded: if (verticalOvershoot < -64) page.viewModel.reload()

        Label {
            objectName: "ordersEmpty"
            visible: page.viewModel.empty
            width: list.width - 48
            x: 24
            y: Math.max(24, list.height / 2 - height / 2)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.viewModel.emptyText
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.bodySize
        }

        ColumnLayout {
            id: cards
            x: 16
            y: 16
            width: list.width - 32
            spacing: 12

            Repeater {
                model: page.viewModel.orders
                delegate: Rectangle {
                    id: card
                    required property string orderId
                    required property string title
                    required property var style
                    required property string itemsText
                    required property string dueText
                    objectName: "orderCard_" + card.orderId
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 28
                    radius: Theme.radius
                    color: cardTap.pressed ? Theme.neutralPressed : Theme.background
                    border.width: activeFocus ? 2 : 1
                    border.color: activeFocus ? Theme.brand : Theme.border
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: card.title + ", " + card.style.label + ", " + card.itemsText
                                     + ", " + card.dueText
                    Accessible.onPressAction: page.viewModel.open(card.orderId)
                    Keys.onReturnPressed: page.viewModel.open(card.orderId)
                    Keys.onEnterPressed: page.viewModel.open(card.orderId)
                    Keys.onSpacePressed: page.viewModel.open(card.orderId)
                    TapHandler { id: cardTap; onTapped: page.viewModel.open(card.orderId) }

                    ColumnLayout {
                        id: cardColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 14
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                objectName: "orderTitle"
                                Layout.fillWidth: true
                                text: card.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Theme.subtitleSize
                                font.weight: Font.Bold
                                color: Theme.text
                            }
                            WorkOrderStatusChip { style: card.style }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 16
                            Row {
                                spacing: 4
                                Icon { anchors.verticalCenter: parent.verticalCenter; name: "checklist"; size: 18; color: Theme.secondaryText }
                                Label {
                                    objectName: "orderItems"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.itemsText
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryText
                                }
                            }
                            Row {
                                spacing: 4
                                Icon { anchors.verticalCenter: parent.verticalCenter; name: "event"; size: 18; color: Theme.secondaryText }
                                Label {
                                    objectName: "orderDue"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.dueText
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryText
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
