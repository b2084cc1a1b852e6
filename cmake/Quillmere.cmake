# quillmere_library(<folder> DEPENDS <targets...>)
# One static library per folder: every .cpp and .h below it, the target named after the folder
# without dots, includes written from the repository root. Resource files (*.qrc) are added too.
function(quillmere_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  string(REPLACE "." "" target "${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h"
       "${PROJECT_SOURCE_DIR}/${folder}/*.qrc")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# quillmere_tests(<folder> DEPENDS <targets...>)
# One GoogleTest executable per library from tests/<folder>/*.cpp, registered with ctest.
function(quillmere_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  string(REPLACE "." "" target "${folder}Tests")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/tests/${folder}/*.h"
       "${PROJECT_SOURCE_DIR}/tests/${folder}/*.qrc")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} QuillmereTestMain GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quillmere_links_of(<source> <out-links> <out-available>)
# Reads the line "// links: <targets>" of a one-file program (benchmark or fuzz target) and tells
# whether every named target exists in this build.
function(quillmere_links_of source out_links out_ok)
  file(STRINGS ${source} links_line REGEX "^// links: ")
  string(REPLACE "// links: " "" links "${links_line}")
  separate_arguments(links)
  set(ok TRUE)
  foreach(l IN LISTS links)
    if(NOT TARGET ${l})
      set(ok FALSE)
    endif()
  endforeach()
  set(${out_links} ${links} PARENT_SCOPE)
  set(${out_ok} ${ok} PARENT_SCOPE)
endfunction()
