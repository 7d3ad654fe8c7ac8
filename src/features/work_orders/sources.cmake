# Work orders (data, domain, state machine) and the sync engine that replays
# the outbox.
set(_core ${CMAKE_CURRENT_LIST_DIR}/../../core)
set(_wo ${CMAKE_CURRENT_LIST_DIR})
target_sources(vxgo_core PRIVATE
  ${_wo}/domain/work_order.h
  ${_wo}/domain/work_order_repository.h
  ${_wo}/domain/work_order_use_cases.h ${_wo}/domain/work_order_use_cases.cpp
  ${_wo}/data/work_order_model.h ${_wo}/data/work_order_model.cpp
  ${_wo}/data/work_order_local_datasource.h ${_wo}/data/work_order_local_datasource.cpp
  ${_wo}/data/work_order_remote_datasource.h ${_wo}/data/work_order_remote_datasource.cpp
  ${_wo}/data/work_order_repository_impl.h ${_wo}/data/work_order_repository_impl.cpp
  ${_wo}/presentation/work_orders_bloc.h ${_wo}/presentation/work_orders_bloc.cpp
  ${_core}/sync/sync_engine.h ${_core}/sync/sync_engine.cpp
)
unset(_core)
unset(_wo)
