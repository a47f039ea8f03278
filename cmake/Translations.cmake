# The translations template: every text the programs show, as lupdate finds it
# in the sources (tr(), QCoreApplication::translate() and QT_TRANSLATE_NOOP),
# written to <build>/translations/velmora.ts for a translator to start from.
# Every build makes it where Qt's Linguist tools are installed (Debian:
# qt6-tools-dev for the CMake package, qt6-l10n-tools for lupdate).
find_package(Qt6 QUIET COMPONENTS LinguistTools)
if(TARGET Qt6::lupdate)
  file(GLOB_RECURSE translated_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp
       ${PROJECT_SOURCE_DIR}/src/*.h)
  set(template_folder ${PROJECT_BINARY_DIR}/translations)
  set(template ${template_folder}/velmora.ts)
  # Made afresh each time, so that it holds the present texts and no others.
  add_custom_command(OUTPUT ${template}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${template_folder}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${template}
    COMMAND Qt6::lupdate -silent -no-obsolete -locations relative -I ${PROJECT_SOURCE_DIR}/src
            ${translated_sources} -ts ${template}
    DEPENDS ${translated_sources}
    VERBATIM)
  add_custom_target(velmora_translations_template ALL DEPENDS ${template})
else()
  message(STATUS "Qt6 LinguistTools not found: no translations template (install qt6-tools-dev and qt6-l10n-tools)")
endif()
