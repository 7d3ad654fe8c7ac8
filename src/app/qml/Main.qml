import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo
import Vxgo.Components

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    required property SessionGate gate
    required property SnackBarHost messages
    required property UpdateBannerViewModel updateBanner
    // The page stack as the session's view models see it (none in the
    // tests that show the gate alone).
    property Navigator pages: null

    width: 1024
    height: 720
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "Vorlantix GO"
    color: Theme.background
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.background
    Material.foreground: Theme.text

    // Every page is framed: the update banner on top, the footer below.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UpdateBanner {
            Layout.fillWidth: true
            viewModel: window.updateBanner
        }

        StackView {
            id: navigator
            objectName: "navigator"
            onBusyChanged: window._freeLeftPages()
            onDepthChanged: window._freeLeftPages()
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The page on top has the keyboard: its first field takes what
            // is typed without a click.
            focus: true
            // The gate's screen: one page at a time, built from its type.
            initialItem: FocusScope {
                id: gateView
                objectName: "gateView"
                focus: true
                // Hidden under the pages pushed over it, as those under the
                // top one are: the stack leaves this first item shown, and
                // its controls (the launcher's) would stay in the tab chain
                // behind every page.
                visible: StackView.status !== StackView.Inactive
                property Item page: null
            }
        }

        PoweredByFooter { Layout.fillWidth: true }
    }

    SnackBar {
        anchors.fill: parent
        host: window.messages
    }

    // The gate's screens by file, each compiled when first shown: a start
    // shows one or two of them, and builds nothing for the others.
    readonly property var screenFiles: ({
        [SessionGate.Splash]: "SplashPage.qml",
        [SessionGate.TenantEntry]: "qrc:/qt/qml/Vxgo/Auth/presentation/qml/TenantEntryPage.qml",
        [SessionGate.Login]: "qrc:/qt/qml/Vxgo/Auth/presentation/qml/LoginPage.qml",
        [SessionGate.Lock]: "qrc:/qt/qml/Vxgo/Auth/presentation/qml/LockScreen.qml",
        [SessionGate.SignedIn]: "AppLauncherPage.qml",
    })
    property var _screens: ({})

    function screenComponent(screen) {
        if (!_screens[screen]) _screens[screen] = Qt.createComponent(Qt.resolvedUrl(screenFiles[screen]))
        return _screens[screen]
    }

    function showScreen() {
        const screen = window.gate.screen
        const props = screen === SessionGate.Splash ? {}
                    : { viewModel: screen === SessionGate.SignedIn ? (window.gate.page as SignedInApp).launcher : window.gate.page }
        const old = gateView.page
        if (old) {
            // Out of sight and out of the tree at once; freed once QML lets go.
            old.visible = false
            old.parent = null
            old.destroy()
        }
        props.width = Qt.binding(() => gateView.width)
        props.height = Qt.binding(() => gateView.height)
        // Focused within the gate, so that the field the page focuses has
        // the keyboard when the page shows.
        props.focus = true
        gateView.page = screenComponent(screen).createObject(gateView, props)
    }

    // The page of a pushed view model: by its type, from the feature
    // modules' registries, or the file a view model of a library loaded at
    // run time names.
    // (Held untyped: naming its type here would load every feature module
    // with the first window.)
    property QtObject _pageRegistry: null
    function pageComponent(viewModel: QtObject): Component {
        const file = window.pages.pageFile(viewModel)
        if (file.length > 0) return Qt.createComponent(file)
        if (!_pageRegistry) {
            const registry = Qt.createComponent(Qt.resolvedUrl("PageRegistry.qml"))
            _pageRegistry = registry.createObject(window)
            if (!_pageRegistry) {
                console.warn("the page registry could not be built:", registry.errorString())
                return null
            }
        }
        return (_pageRegistry as PageRegistry).component(viewModel)
    }

    // The registry names every page, so building it loads their types: done
    // on the loader's thread once the signed-in launcher is on screen, and
    // not on the window's thread at the first key press.
    property Component _registryLoad: null
    onFrameSwapped: {
        if (_registryLoad || _pageRegistry || !window.pages || window.gate.screen !== SessionGate.SignedIn)
            return
        _registryLoad = Qt.createComponent(Qt.resolvedUrl("PageRegistry.qml"), Component.Asynchronous)
        // (The window may be gone by the time the load ends: a sign-out.)
        const built = () => {
            if (!window || window._pageRegistry || window._registryLoad.status !== Component.Ready) return
            const incubator = window._registryLoad.incubateObject(window)
            const take = () => {
                if (!window || incubator.status !== Component.Ready) return
                // A page asked for meanwhile built its own synchronously.
                if (window._pageRegistry) incubator.object.destroy()
                else window._pageRegistry = incubator.object
            }
            if (incubator.status === Component.Ready) take()
            else incubator.onStatusChanged = take
        }
        if (_registryLoad.status === Component.Loading) _registryLoad.statusChanged.connect(built)
        else built()
    }

    // A page is built a little per frame (incubated) and pushed once whole,
    // instead of holding the window while all of it is created. Pushes wait
    // for the pages asked before them, so the stack keeps their order; a
    // page still being built when the session closes every page is dropped.
    property var _building: []
    property int _closings: 0
    function pushPage(viewModel: QtObject) {
        const component = window.pageComponent(viewModel)
        if (!component) {
            console.warn("no page for", viewModel)
            return
        }
        const incubator = component.incubateObject(navigator, { viewModel: viewModel, focus: true, visible: false })
        if (!incubator) {
            console.warn("the page could not be built:", component.errorString())
            return
        }
        window._building.push({ incubator: incubator, viewModel: viewModel, closings: window._closings })
        if (incubator.status === Component.Loading) incubator.onStatusChanged = () => window._pushBuilt()
        window._pushBuilt()
    }
    function _pushBuilt() {
        while (window._building.length > 0 && window._building[0].incubator.status !== Component.Loading) {
            const entry = window._building.shift()
            const page = entry.incubator.object
            if (!page) {
                console.warn("no page for", entry.viewModel)
                continue
            }
            // The page owns its view model from now on: freed together.
            window.pages.adopt(entry.viewModel, page)
            if (entry.closings !== window._closings) {
                page.destroy()
                continue
            }
            window._ownPages.push(page)
            navigator.push(page)
        }
    }
    // Pushed as items, pages are not the stack's own: each is freed once it
    // has left the stack and its way out has been drawn.
    property var _ownPages: []
    function _freeLeftPages() {
        if (navigator.busy) return
        const inStack = []
        for (let i = 0; i < navigator.depth; ++i) inStack.push(navigator.get(i, StackView.DontLoad))
        window._ownPages = window._ownPages.filter(page => {
            if (inStack.includes(page)) return true
            page.destroy()
            return false
        })
    }

    Connections {
        target: window.pages
        function onPushRequested(viewModel: QtObject) { window.pushPage(viewModel) }
        function onPopRequested() {
            if (navigator.depth > 1) navigator.pop()
        }
    }

    // The back action of every pushed page; dialogs take Escape first.
    // (qmllint in Qt 6.4 does not know the StandardKey enumeration.)
    Shortcut {
        sequences: [StandardKey.Back, "Escape"] // qmllint disable unqualified
        enabled: navigator.depth > 1
        onActivated: navigator.pop()
    }

    Connections {
        target: window.gate
        function onScreenChanged() { window.showScreen() }
        function onClosePagesRequested() {
            window._closings++
            navigator.pop(null)
        }
    }
    Component.onCompleted: showScreen()
}
