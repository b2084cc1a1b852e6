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
  # With the future hand-off check (cmake/FutureHandOffs.cmake), a program of another project linking
  # the library compiles against the checked QFuture as the library does. Linked first, so that its
  # folders come before those of Qt, which the other libraries bring, on such a program's include path.
  if(TARGET QuillmereFutureHandOffs)
    target_link_libraries(${target} PUBLIC QuillmereFutureHandOffs)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  # What a program of another project linking the library needs too: the language level of its
  # headers and, for instrumented objects, the sanitizer runtimes.
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(QUILLMERE_SANITIZE)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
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

# quillmere_header_checks(<folders...>)
# Proves that every header of each library compiles on its own: one generated translation unit per
# header, built into an object library <target>Headers. The unit first declares the namespace of
# every library, so that a name qualified relative to an enclosing namespace ("Core::" meaning
# Tasks::Core inside Tasks::Sync) cannot pass here and fail where another library's header came
# first; then it includes the header twice, which its include guard must allow. A library folder
# with headers but no target is reported, never skipped silently.
function(quillmere_header_checks)
  set(namespaces "")
  foreach(folder IN LISTS ARGN)
    string(REPLACE "." "::" namespace "${folder}")
    string(APPEND namespaces "namespace ${namespace} {}\n")
  endforeach()
  foreach(folder IN LISTS ARGN)
    string(REPLACE "." "" target "${folder}")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    if(NOT headers)
      continue()
    endif()
    if(NOT TARGET ${target})
      message(WARNING "The headers of ${folder} are not checked: it has no target ${target}.")
      continue()
    endif()
    set(units "")
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/headers/${relative}.cpp")
      set(line "#include \"${relative}\"\n")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${namespaces}\n${line}${line}" @ONLY)
      list(APPEND units "${unit}")
    endforeach()
    add_library(${target}Headers OBJECT ${units})
    # Without the hand-off check's header read first: it brings QFuture into every unit, and a
    # header that uses QFuture must be seen to include it. The copy is still what the path finds.
    set_target_properties(${target}Headers PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                          QUILLMERE_UNFORCED_FUTURE_CHECK ON)
    # The objects are never linked: no debug information to write.
    target_compile_options(${target}Headers PRIVATE -g0)
    target_link_libraries(${target}Headers PRIVATE ${target})
  endforeach()
endfunction()
