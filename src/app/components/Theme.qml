pragma Singleton
import QtQuick
import Vxgo.Components

// The one light theme of the application.
QtObject {
    readonly property color brand: "#FC5E2E"
    readonly property color brandDark: "#E0360C"
    readonly property color error: "#EF4444"
    readonly property color errorContainer: "#FEE2E2"
    readonly property color errorContainerText: "#7F1D1D"
    readonly property color primaryContainer: "#FFE4DA"
    readonly property color primaryContainerText: "#5C1A00"
    readonly property color text: "#0A0A0A"
    readonly property color secondaryText: "#6B7280"
    readonly property color fieldLabel: "#374151"
    readonly property color border: "#E5E7EB"
    readonly property color success: "#22C55E"
    readonly property color successDark: "#16A34A"
    // Pages, cards, dialogs and sheets.
    readonly property color background: "#FFFFFF"
    // Text and icons on a filled colour: the brand, an error, a success, a
    // dark badge or message, and over the camera's picture.
    readonly property color onFill: "#FFFFFF"
    readonly property color brandDisabled: "#F3B7A4"
    readonly property color errorPressed: "#DC2626"
    readonly property color errorDark: "#7F1D1D"
    readonly property color successContainer: "#DCFCE7"
    readonly property color successContainerText: "#14532D"
    readonly property color warningContainer: "#FFF7ED"
    readonly property color neutralContainer: "#F3F4F6"
    // A pressed card: the sites' cards take the brand's tint, the work
    // orders' a grey one.
    readonly property color brandPressed: "#FFF4EF"
    readonly property color neutralPressed: "#F9FAFB"
    readonly property color disabledFill: "#E5E7EB"
    // A switch turned off.
    readonly property color inactive: "#D1D5DB"
    readonly property color darkBadge: "#1F2937"
    readonly property color snackBar: "#323232"
    readonly property color snackBarAction: "#FFB199"

    // The window sets this family; every page, popup and control inherits it.
    readonly property string fontFamily: "Inter"

    // The type scale, in pixels.
    readonly property int headlineSize: 22      // a page's own headline: a greeting, an order's name
    readonly property int titleSize: 20         // a header bar's or a sheet's title
    readonly property int compactTitleSize: 18  // a header's title with a subtitle under it
    readonly property int sectionTitleSize: 17  // a heading inside a page
    readonly property int subtitleSize: 16      // a card's or a row's leading text, a month's name
    readonly property int bodySize: 15          // body text, fields and buttons
    readonly property int bodySmallSize: 14     // secondary paragraphs, a dialog's message
    readonly property int captionSize: 13       // a row's second line, a field's name
    readonly property int footnoteSize: 12      // errors under fields, hints
    readonly property int tagSize: 11           // chips, tags and the footer line
    // Material Icons, under the name the program registers its own copy with.
    readonly property string iconFamily: "Vxgo App Icons"
    readonly property int radius: 10
}
