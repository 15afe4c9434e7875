# The client carries the updater: the built TembraUpgrade goes into orvex_embedded_updater
# byte for byte, so a rebuilt updater rebuilds the client. Without the updater target the
# library says it has none.
add_library(orvex_embedded_updater STATIC ${PROJECT_SOURCE_DIR}/shell/embed/cls_EmbeddedUpdater.cpp)
target_include_directories(orvex_embedded_updater PRIVATE ${PROJECT_SOURCE_DIR}/shell/dialogs)
if(TARGET TembraUpgrade)
  set(embedded ${CMAKE_BINARY_DIR}/embedded/TembraUpgrade.bin)
  add_custom_command(OUTPUT ${embedded}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:TembraUpgrade> ${embedded}
    DEPENDS TembraUpgrade
    COMMENT "Copying the updater for the client to carry")
  add_custom_target(orvex_embedded_updater_file DEPENDS ${embedded})
  target_compile_definitions(orvex_embedded_updater PRIVATE ORVEX_UPDATER_FILE=${embedded})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/shell/embed/cls_EmbeddedUpdater.cpp PROPERTIES
    OBJECT_DEPENDS ${embedded})
  add_dependencies(orvex_embedded_updater orvex_embedded_updater_file)
endif()
