import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// The date-range picker of the attendance home: one month at a time, a day
// picked as the start and one as the end, by mouse or keyboard (arrows move
// a day or a week, Page Up/Down a month, Enter or Space picks).
// (qmllint in Qt 6.4 knows neither the button roles' enumeration nor the
// locale type: those lines alone are exempt from it.)
Dialog {
    id: dialog
    objectName: "rangeDialog"
    required property HistoryRangePicker picker
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 16)
    padding: 12
    title: "Elegir rango"
    onOpened: grid.forceActiveFocus()

    footer: DialogButtonBox {
        Button {
            objectName: "rangeCancelButton"
            text: "Cancelar"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable
        }
        Button {
            objectName: "rangeApplyButton"
            text: "Aplicar"
            flat: true
            enabled: dialog.picker.canConfirm
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable
        }
    }

    contentHeight: body.implicitHeight
    // Drawn without a layer effect, so it shows with every scene graph backend.
    background: Rectangle {
        color: Theme.background
        radius: 12
        border.width: 1
        border.color: Theme.border
    }

    ColumnLayout {
        id: body
        width: dialog.availableWidth
        spacing: 8
        Label {
            objectName: "rangeSelection"
            Layout.fillWidth: true
            text: dialog.picker.selectionLabel
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.captionSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            IconToolButton {
                objectName: "previousMonth"
                iconName: "chevron_left"
                tip: "Mes anterior"
                enabled: dialog.picker.canGoBack
                onClicked: dialog.picker.showPreviousMonth()
            }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.picker.monthTitle
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            IconToolButton {
                objectName: "nextMonth"
                iconName: "chevron_right"
                tip: "Mes siguiente"
                enabled: dialog.picker.canGoForward
                onClicked: dialog.picker.showNextMonth()
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: Qt.locale("es_ES") // qmllint disable type
            delegate: Label {
                required property string shortName
                text: shortName.charAt(0).toUpperCase()
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondaryText
                font.pixelSize: Theme.footnoteSize
                Accessible.ignored: true
            }
        }
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            year: dialog.picker.year
            month: dialog.picker.month - 1
            locale: Qt.locale("es_ES") // qmllint disable type
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Table
            Accessible.name: dialog.picker.monthTitle + ". Día enfocado: " + dialog.picker.focusLabel
            Keys.onLeftPressed: dialog.picker.moveFocus(-1)
            Keys.onRightPressed: dialog.picker.moveFocus(1)
            Keys.onUpPressed: dialog.picker.moveFocus(-7)
            Keys.onDownPressed: dialog.picker.moveFocus(7)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_PageUp) { dialog.picker.showPreviousMonth(); event.accepted = true }
                else if (event.key === Qt.Key_PageDown) { dialog.picker.showNextMonth(); event.accepted = true }
                else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    dialog.picker.chooseFocused(); event.accepted = true
                }
            }
            onClicked: (date) => dialog.picker.choose(date.getFullYear(), date.getMonth() + 1, date.getDate())
            delegate: Rectangle {
                id: cell
                required property var model
                // The picker and the grid's focus, from outside the delegate:
                // in Qt 6.4 a month grid gives its delegates context
                // properties, which a component bound to this file cannot
                // take, so the file is not bound and qmllint cannot follow
                // these two names.
                readonly property HistoryRangePicker picker: dialog.picker // qmllint disable unqualified
                readonly property bool gridFocused: grid.activeFocus // qmllint disable unqualified
                readonly property int rev: picker.revision
                readonly property bool inMonth: model.month === grid.month
                readonly property bool selectable: rev >= 0 && inMonth && picker.isSelectable(model.year, model.month + 1, model.day)
                readonly property bool inRange: rev >= 0 && inMonth && picker.isInRange(model.year, model.month + 1, model.day)
                readonly property bool edge: rev >= 0 && inMonth && picker.isEdge(model.year, model.month + 1, model.day)
                readonly property bool focused: rev >= 0 && inMonth && gridFocused && picker.isFocus(model.year, model.month + 1, model.day)
                implicitWidth: 40
                implicitHeight: 36
                radius: 18
                color: edge ? Theme.brand : inRange ? Theme.primaryContainer : "transparent"
                border.width: focused ? 2 : 0
                border.color: Theme.brandDark
                Label {
                    anchors.centerIn: parent
                    text: cell.model.day
                    textFormat: Text.PlainText
                    visible: cell.inMonth
                    color: cell.edge ? Theme.onFill : cell.selectable ? Theme.text : Theme.border
                    font.pixelSize: Theme.bodySmallSize
                    Accessible.ignored: true
                }
            }
        }
    }
}
