# Sites, check-in points, location and attendance: data, domain and state
# machines, with the core pieces they bring (location, GeoJSON, API paths).
set(_core ${CMAKE_CURRENT_LIST_DIR}/../../core)
set(_att ${CMAKE_CURRENT_LIST_DIR})
target_sources(vxgo_core PRIVATE
  ${_core}/network/api_paths.h ${_core}/network/api_paths.cpp
  ${_core}/network/geo_json.h ${_core}/network/geo_json.cpp
  ${_core}/network/json_read.h ${_core}/network/json_read.cpp
  ${_core}/location/position_source.h
  ${_core}/location/location_service.h ${_core}/location/location_service.cpp
  ${_core}/location/qt_position_source.h ${_core}/location/qt_position_source.cpp
  ${_core}/location/fixed_position_source.h
  ${_core}/location/fake_position_source.h
  ${_att}/domain/site.h
  ${_att}/domain/geofence_status.h
  ${_att}/domain/attendance_record.h
  ${_att}/domain/qr_check_in_payload.h ${_att}/domain/qr_check_in_payload.cpp
  ${_att}/domain/site_repository.h ${_att}/domain/site_use_cases.h
  ${_att}/domain/attendance_repository.h
  ${_att}/domain/attendance_use_cases.h ${_att}/domain/attendance_use_cases.cpp
  ${_att}/data/site_model.h ${_att}/data/site_model.cpp
  ${_att}/data/site_remote_datasource.h ${_att}/data/site_remote_datasource.cpp
  ${_att}/data/site_local_datasource.h ${_att}/data/site_local_datasource.cpp
  ${_att}/data/site_repository_impl.h ${_att}/data/site_repository_impl.cpp
  ${_att}/data/geofence_status_api.h ${_att}/data/geofence_status_api.cpp
  ${_att}/data/attendance_record_model.h ${_att}/data/attendance_record_model.cpp
  ${_att}/data/attendance_local_datasource.h ${_att}/data/attendance_local_datasource.cpp
  ${_att}/data/attendance_remote_datasource.h ${_att}/data/attendance_remote_datasource.cpp
  ${_att}/data/attendance_repository_impl.h ${_att}/data/attendance_repository_impl.cpp
  ${_att}/presentation/site_bloc.h ${_att}/presentation/site_bloc.cpp
  ${_att}/presentation/attendance_bloc.h ${_att}/presentation/attendance_bloc.cpp
  ${_att}/attendance_stack.h ${_att}/attendance_stack.cpp
)
unset(_core)
unset(_att)
