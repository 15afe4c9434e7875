# The client's embedded files: icons, cursor bitmaps, breadcrumb glyphs, fonts.
# orvex_client_resources(<target>) compiles them into a program (the client, or a test that
# builds the main window or the breadcrumb bar).
set(ORVEX_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
function(orvex_client_resources target)
  target_sources(${target} PRIVATE ${ORVEX_RESOURCES_DIR}/orvex.qrc)
endfunction()
