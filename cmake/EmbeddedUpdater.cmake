# The client carries the updater: the built TembraUpgrade goes into orvex_embedded_updater
# byte for byte, so a rebuilt updater rebuilds the client. Without the updater target the
# library says it has none.
add_library(orvex_embedded_updater STATIC ${PROJECT_SOURCE_DIR}/shell/embed/cls_EmbeddedUpdater.cpp)
target_include_directories(orvex_embedded_updater PRIVATE ${PROJECT_SOURCE_DIR}/shell/dialogs)
if(TARGET TembraUpgrade)
  target_compile_definitions(orvex_embedded_updater PRIVATE ORVEX_UPDATER_FILE=$<TARGET_FILE:TembraUpgrade>)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/shell/embed/cls_EmbeddedUpdater.cpp PROPERTIES
    OBJECT_DEPENDS $<TARGET_FILE:TembraUpgrade>)
  add_dependencies(orvex_embedded_updater TembraUpgrade)
endif()
