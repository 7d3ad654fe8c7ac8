#pragma once

class QObject;

namespace vxgo {

// The window's one stack of pages, as the view models see it: a view model
// opens the next page by handing over that page's view model; the page is
// the one of the view model's type (no name to mistype: the window's page
// registries map view model types to page types, both checked when the QML
// is). The window builds the page, gives it the view model and owns the
// view model from then on (it goes with the page). A page closes itself
// through its back action, which the window handles.
class PageNavigator {
public:
    virtual ~PageNavigator() = default;

    virtual void push(QObject* viewModel) = 0;
    // Closes the page on top (not the first one).
    virtual void pop() = 0;
};

}  // namespace vxgo
