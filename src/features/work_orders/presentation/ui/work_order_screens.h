#pragma once

#include <memory>

namespace vxgo {

class MessageArea;
class PageNavigator;
class WorkOrdersBloc;

// What the work-order pages of one signed-in session share (built once by
// the session's composition).
struct WorkOrderScreens {
    std::shared_ptr<WorkOrdersBloc> bloc;
    // The window's message area and page stack; both outlive the session.
    MessageArea* messages = nullptr;
    PageNavigator* navigator = nullptr;
};

using WorkOrderScreensPtr = std::shared_ptr<const WorkOrderScreens>;

// Opens the work-order list as the launcher's card would: asks the state
// machine for the orders and pushes the list page. Defined with the pages.
void openWorkOrders(const WorkOrderScreensPtr& screens);

}  // namespace vxgo
