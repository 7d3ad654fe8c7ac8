# The HTTP client, its interceptors and the message-area interface.
target_sources(vxgo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_types.h ${CMAKE_CURRENT_LIST_DIR}/http_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interceptor.h
  ${CMAKE_CURRENT_LIST_DIR}/http_client.h ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logging_interceptor.h ${CMAKE_CURRENT_LIST_DIR}/logging_interceptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interceptors.h ${CMAKE_CURRENT_LIST_DIR}/interceptors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_area.h
)
