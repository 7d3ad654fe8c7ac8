import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// The header of the supervisor's pages: back, title (and a line under it),
// then the page's actions.
ToolBar {
    id: bar
    property string title
    property string subtitle: ""
    property bool showBack: true
    default property alias actions: actionRow.data
    signal back()

    Material.background: Theme.background
    Material.foreground: Theme.text
    Material.elevation: 0
    implicitHeight: Math.max(56, titleColumn.implicitHeight + 16)

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4

        SupervisionAction {
            objectName: "backButton"
            visible: bar.showBack
            iconName: "arrow_back"
            label: "Volver"
            onClicked: bar.back()
        }
        ColumnLayout {
            id: titleColumn
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack ? 0 : 12
            spacing: 0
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
            Label {
                objectName: "pageSubtitle"
                Layout.fillWidth: true
                visible: bar.subtitle.length > 0
                text: bar.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryText
            }
        }
        RowLayout {
            id: actionRow
            spacing: 0
        }
    }
}
