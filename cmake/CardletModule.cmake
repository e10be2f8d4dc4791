# cardlet_module(NAME name [LAYER target] [SOURCES file...] [SYSTEM_DEPS lib...]):
# libcardlet-<name>.so, a part of the program that is loaded only when it is used
# (platform/Foundation/CardletModule.h), so that commands that do not need it do not load its
# libraries. It is built from the objects of LAYER (a cardlet_layer, which stays as it is for
# the tests) and SOURCES, and linked only against SYSTEM_DEPS: whatever else of ours it calls is
# bound at load time to the program that loads it, which exports its symbols for this, so that
# the module shares the program's state rather than carrying copies of it. It is written next
# to the program in the build tree and installed to lib/cardlet.
function(cardlet_module)
  cmake_parse_arguments(M "" "NAME;LAYER" "SOURCES;SYSTEM_DEPS" ${ARGN})
  set(_target cardlet-${M_NAME})
  add_library(${_target} MODULE ${M_SOURCES})
  if(M_LAYER)
    set_target_properties(${M_LAYER} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_sources(${_target} PRIVATE $<TARGET_OBJECTS:${M_LAYER}>)
    target_include_directories(${_target} PRIVATE
      $<TARGET_PROPERTY:${M_LAYER},INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  target_link_libraries(${_target} PRIVATE ${M_SYSTEM_DEPS})
  set_target_properties(${_target} PROPERTIES
    PREFIX lib
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  install(TARGETS ${_target} LIBRARY DESTINATION lib/cardlet)
  set_property(GLOBAL APPEND PROPERTY CARDLET_MODULES ${_target})
endfunction()

# The soname of a system library found at build time, for CardletModule::system.
function(cardlet_soname out library)
  file(REAL_PATH ${library} _real)
  file(READ_ELF ${_real} SONAME _soname)
  if(NOT _soname)
    get_filename_component(_soname ${library} NAME)
  endif()
  set(${out} ${_soname} PARENT_SCOPE)
endfunction()
