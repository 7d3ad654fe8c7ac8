#pragma once

#include <QString>

class QObject;

namespace vxgo {

// The window's one stack of pages, as the view models see it: a view model
// opens the next page by naming its type and handing over that page's view
// model; the window builds the page, gives it the view model and owns the
// view model from then on (it goes with the page). A page closes itself
// through its back action, which the window handles.
class PageNavigator {
public:
    virtual ~PageNavigator() = default;

    // `page` is the QML type name of the page ("AttendanceHomePage").
    virtual void push(const QString& page, QObject* viewModel) = 0;
    // Closes the page on top (not the first one).
    virtual void pop() = 0;
};

}  // namespace vxgo
