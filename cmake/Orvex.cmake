# orvex_library(<target> [DEPS ...]): a static library of every source in the current folder
# (sub-folders that are libraries of their own are not included).
function(orvex_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Headers are listed too, so moc sees a new Q_OBJECT header as soon as it is added.
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvex_version_block(<target> <internal name>): compiles the version block into a program.
function(orvex_version_block target internal_name)
  set(VB_FILE_VERSION ${ORVEX_FILE_VERSION})
  set(VB_PRODUCT_NAME ${ORVEX_PRODUCT_NAME})
  set(VB_INTERNAL_NAME ${internal_name})
  # Padded with blanks to 19 characters, the width of any 64-bit release id.
  set(VB_RELEASE_ID ${ORVEX_RELEASE_ID})
  string(LENGTH "${VB_RELEASE_ID}" len)
  while(len LESS 19)
    string(APPEND VB_RELEASE_ID " ")
    math(EXPR len "${len} + 1")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_block.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# orvex_test(<name> LABEL unit|gui|e2e SOURCES ... [LIBS ...]): one GoogleTest program.
# Every program runs with its own settings, data and runtime folders (tests/support/test_main.cpp).
function(orvex_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_LABEL STREQUAL "unit")
    target_link_libraries(${name} PRIVATE orvex_test_main ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE orvex_gui_test_main ${ARG_LIBS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVEX_SERVICE_BIN=$<TARGET_FILE:orvex-service>")
endfunction()
