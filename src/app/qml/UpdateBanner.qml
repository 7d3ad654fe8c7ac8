pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo
import Vxgo.Components

// A full-width strip above every screen; takes no space while idle.
Rectangle {
    id: banner
    objectName: "updateBanner"
    required property UpdateBannerViewModel viewModel
    readonly property color foreground: viewModel.blocked ? Theme.errorContainerText : Theme.primaryContainerText
    visible: viewModel.visible
    implicitHeight: visible && content.count > 0 ? content.itemAt(0).implicitHeight + 16 : 0
    color: viewModel.blocked ? Theme.errorContainer : Theme.primaryContainer

    // Built only while there is something to say: most starts never show
    // the banner. (A repeater rather than a loader: in Qt 6.4 a loader
    // cannot build a component bound to this file, and binding them is what
    // lets the QML tools check the strip.)
    Repeater {
        id: content
        model: banner.visible ? 1 : 0
        delegate: RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 12
            BusyIndicator {
                visible: banner.viewModel.spinner
                running: visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Material.accent: banner.foreground
            }
            Icon {
                visible: !banner.viewModel.spinner && banner.viewModel.icon.length > 0
                name: banner.viewModel.icon
                size: 20
                color: banner.foreground
            }
            // Spoken as it appears and as it changes (a new version, a
            // blocked update), like any notice; the focus goes back to where
            // the user was.
            SpokenAlert {
                objectName: "updateBannerAlert"
                Layout.fillWidth: true
                implicitHeight: bannerText.implicitHeight
                text: banner.viewModel.text
                passing: true
                Label {
                    id: bannerText
                    objectName: "updateBannerText"
                    width: parent.width
                    text: banner.viewModel.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: banner.foreground
                    font.pixelSize: Theme.bodySmallSize
                    Accessible.ignored: true
                }
            }
            Button {
                id: action
                objectName: "updateBannerAction"
                visible: banner.viewModel.actionLabel.length > 0
                text: banner.viewModel.actionLabel
                flat: !banner.viewModel.filledAction
                highlighted: banner.viewModel.filledAction
                font.capitalization: Font.MixedCase
                Material.accent: Theme.brand
                Material.foreground: banner.viewModel.filledAction ? Theme.onFill : banner.foreground
                Accessible.name: text
                onClicked: banner.viewModel.act()
                contentItem: Label {
                    text: action.text
                    textFormat: Text.PlainText
                    font: action.font
                    color: banner.viewModel.filledAction ? Theme.onFill : banner.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
    }
}
