# editor_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...]
#                 [TIMEOUT <seconds>] [RUN_SERIAL] [GALLERY [GALLERY_FOLDER <name>]] [XVFB])
#
# Builds one Qt Test program and registers it with CTest. Every test runs
# headless with its own runtime, config and data folders under the build tree,
# so nothing a test writes reaches the developer's real settings.
# GALLERY: the program takes screenshots with tests/common/gallery.h, which
# tells the cells of the editor's compiled-in images by the asset table and
# the images' own pixels. Its shots go to
# gallery/<name>/ when GALLERY_FOLDER names a folder, else to
# gallery/<program>/.
# XVFB: the program runs on an X server of its own (xvfb-run, one 1280 x 1024
# screen of 24 bits) on Qt's xcb platform instead of offscreen, for tests
# that drive real windows with xdotool.
function(editor_add_test name)
  cmake_parse_arguments(T "RUN_SERIAL;GALLERY;XVFB" "TIMEOUT;GALLERY_FOLDER" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/tsansuppressions.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(T_GALLERY)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/gallery.h)
    target_link_libraries(${name} PRIVATE assettable editorresources Qt6::Widgets)
    if(T_GALLERY_FOLDER)
      target_compile_definitions(${name} PRIVATE EDITOR_GALLERY_FOLDER="${T_GALLERY_FOLDER}")
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    EDITOR_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    EDITOR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

  set(home ${CMAKE_BINARY_DIR}/testenv/${name})
  file(MAKE_DIRECTORY ${home}/runtime ${home}/config ${home}/data ${home}/docs)
  # Qt refuses a runtime folder that others can read.
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  set(platform offscreen)
  if(T_XVFB)
    set(platform xcb)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests use the in-process MIDI driver unless they ask for a real one.
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};EDITOR_MIDI_DRIVER=virtual;TZ=UTC;HOME=${home};XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_DOCUMENTS_DIR=${home}/docs;QT_LOGGING_RULES=qt.qpa.*=false")
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
