# cmake -P Check.cmake: configures, builds and runs the project in this folder, which adds the
# checkout with add_subdirectory. Called by ctest with the settings of the enclosing build, so that
# the libraries compile with the same command lines and ccache serves the objects that build made.
#   BINARY        the build folder (beside the enclosing one, so relative paths match)
#   GENERATOR, MAKE_PROGRAM, CXX_COMPILER, LAUNCHER, BUILD_TYPE, CXX_FLAGS, CXX_FLAGS_CONFIG, SANITIZE,
#                 HANDOFFS (whether the libraries compile against the QFuture of the hand-off check)
foreach(input IN ITEMS BINARY GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    message(FATAL_ERROR "Check.cmake needs -D${input}=...")
  endif()
endforeach()

set(settings -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
             -DQUILLMERE_SANITIZE=${SANITIZE} -DQUILLMERE_CHECK_FUTURE_HANDOFFS=${HANDOFFS})
if(MAKE_PROGRAM)
  list(APPEND settings -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(LAUNCHER)
  list(APPEND settings -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(BUILD_TYPE)
  string(TOUPPER "${BUILD_TYPE}" config)
  list(APPEND settings -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS_${config}=${CXX_FLAGS_CONFIG}")
endif()

function(step name)
  string(TIMESTAMP started "%s")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "${name}: ${seconds} s")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed: ${result}")
  endif()
endfunction()

step(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${BINARY} -G ${GENERATOR} ${settings})
step(build ${CMAKE_COMMAND} --build ${BINARY} --target open-store)
step(run ${BINARY}/open-store)
