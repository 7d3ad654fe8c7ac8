import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components

// The header of the work-order pages: back and the title.
ToolBar {
    id: bar
    property string title
    default property alias actions: actionRow.data
    signal back()

    Material.background: Theme.background
    Material.foreground: Theme.text
    Material.elevation: 0
    implicitHeight: 56

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 12
        spacing: 4
        ToolButton {
            objectName: "backButton"
            contentItem: Icon { name: "arrow_back"; size: 22; color: Theme.text }
            Accessible.name: "Volver"
            ToolTip.text: "Volver"
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 500
            onClicked: bar.back()
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
            color: Theme.text
        }
        RowLayout { id: actionRow; spacing: 0 }
    }
}
