# Session, sign-in and the biometric lock; the tenant configuration and its
# brand lookup; the update state. Paths are relative to src/.
target_sources(vxgo_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/domain/session.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/domain/session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/domain/auth_repository.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/domain/auth_use_cases.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/domain/auth_use_cases.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/session_model.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/session_model.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/auth_remote_datasource.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/auth_remote_datasource.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/auth_repository_impl.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/data/auth_repository_impl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/presentation/auth_bloc.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/auth/presentation/auth_bloc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/auth/biometric_prompt.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/auth/fake_biometric_prompt.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/auth/biometric_service.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/auth/biometric_service.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/tenant/brand_api.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/tenant/brand_api.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/tenant/tenant_config_service.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/tenant/tenant_config_service.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/update/update_bridge.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/update/update_bridge.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/update/update_cubit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/core/update/update_cubit.cpp
)
