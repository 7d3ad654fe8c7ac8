import QtQuick
import Vxgo.Components
import QtQuick.Controls

// One application of the launcher. A coming-soon entry is dimmed, carries a
// "Próximamente" badge and does nothing when tapped.
Rectangle {
    id: card
    property var app
    signal opened(string id)

    radius: Theme.radius
    color: Theme.background
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.brand : Theme.border
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: app.comingSoon ? app.title + ", Próximamente" : app.title
    Accessible.onPressAction: tap()
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    Keys.onSpacePressed: tap()

    function tap() { if (!app.comingSoon) card.opened(app.id) }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        opacity: card.app.comingSoon ? 0.45 : 1.0

        Rectangle {
            width: 48; height: 48; radius: 12
            color: Qt.rgba(Qt.color(card.app.accent).r, Qt.color(card.app.accent).g, Qt.color(card.app.accent).b, 0.12)
            Icon { anchors.centerIn: parent; name: card.app.icon; size: 28; color: card.app.accent }
        }
        Label {
            objectName: "appTitle"
            width: parent.width
            text: card.app.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.Bold
        }
        Label {
            width: parent.width
            text: card.app.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.secondaryText
            font.pixelSize: Theme.footnoteSize
        }
    }

    Rectangle {
        objectName: "comingSoonBadge"
        visible: card.app.comingSoon
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        radius: 8
        color: Theme.darkBadge
        width: badgeRow.implicitWidth + 12
        height: badgeRow.implicitHeight + 6
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            Icon { name: "lock"; size: 12; color: Theme.onFill }
            Label {
                text: "Próximamente"
                textFormat: Text.PlainText
                color: Theme.onFill
                font.pixelSize: Theme.tagSize
            }
        }
        HoverHandler { id: badgeHover }
        ToolTip.visible: badgeHover.hovered
        ToolTip.text: "Próximamente"
    }

    TapHandler { onTapped: card.tap() }
}
