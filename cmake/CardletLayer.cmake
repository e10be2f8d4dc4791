# cardlet_layer(NAME target DEPS dep...): one library per layer, built from every .cpp of the
# directory, so that adding a file needs no edit here. A layer with no sources yet is an
# interface library.
function(cardlet_layer)
  cmake_parse_arguments(L "" "NAME" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    add_library(${L_NAME} STATIC ${_sources})
    target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS} ${L_SYSTEM_DEPS})
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS} ${L_SYSTEM_DEPS})
  endif()
endfunction()
