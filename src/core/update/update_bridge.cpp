/*
 * Supplies the update bridge, here one whose apply() completes without suspending.
 */
#include "core/update/update_bridge.h"

namespace vxgo {

QCoro::Task<> NoopUpdateBridge::apply() { co_return; }

std::shared_ptr<UpdateBridge> createUpdateBridge() { return std::make_shared<NoopUpdateBridge>(); }

}  // namespace vxgo
