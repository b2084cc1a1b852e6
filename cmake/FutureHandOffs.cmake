# Builds every source of the project against a copy of Qt's QFuture header in which a typed future
# cannot become a QFuture<void>: the converting constructor and the converting assignment are
# deleted. Qt frees a future's results, without the future's lock, once the last holder of its typed
# form lets go, and a QFuture<void> made from a QFuture<T> is no such holder; a wait that watches the
# untyped copy reads the results while it connects, a crash waiting for its moment. The waits of the
# async kit hold the typed future themselves (Async::WaitedFuture), and an operation with no result
# makes a QFuture<void> of its own, so no source needs the conversion and any use of it, however it
# is written (a construction, an assignment, std::exchange, a pair, an alias, a variant made in
# place), fails the build where it stands.
#
# quillmere_future_handoff_guard(<folder>)
#   writes the copy below <folder> (<folder>/QtCore/qfuture.h and the forwarding headers that include
#   it by a relative name) and puts <folder> and <folder>/QtCore first on the include path of every
#   target defined from here down, before Qt's own folders. Stops the configuration when Qt's header
#   does not hold the two members as this file expects them, rather than building unchecked.
#
# The emitted code is the same: the copy only takes two members away, so what compiles against it
# compiles to what it would against Qt's header.

function(quillmere_future_handoff_guard folder)
  get_target_property(qt_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(original "")
  foreach(dir IN LISTS qt_dirs)
    if(EXISTS "${dir}/QtCore/qfuture.h")
      set(original "${dir}/QtCore/qfuture.h")
      break()
    endif()
  endforeach()
  if(NOT original)
    message(FATAL_ERROR "QtCore/qfuture.h is not in Qt6::Core's include folders (${qt_dirs}); "
                        "configure with -DQUILLMERE_CHECK_FUTURE_HANDOFFS=OFF to build without the check.")
  endif()
  file(READ "${original}" text)

  set(constructor [[
    template<typename U, typename V = T, typename = QtPrivate::EnableForVoid<V>>
    explicit QFuture(const QFuture<U> &other) : d(other.d)
    {
    }
]])
  set(assignment [[
    template<typename U, typename V = T, typename = QtPrivate::EnableForVoid<V>>
    QFuture<void> &operator=(const QFuture<U> &other)
    {
        d = other.d;
        return *this;
    }
]])
  set(deleted_constructor [[
    // Deleted for this build: a QFuture<void> made from a typed future holds none of its results.
    template<typename U, typename V = T, typename = QtPrivate::EnableForVoid<V>>
    explicit QFuture(const QFuture<U> &other) = delete;
]])
  set(deleted_assignment [[
    // Deleted for this build: a QFuture<void> assigned a typed future holds none of its results.
    template<typename U, typename V = T, typename = QtPrivate::EnableForVoid<V>>
    QFuture<void> &operator=(const QFuture<U> &other) = delete;
]])
  # The mark the check header looks for, after the include guard: a source that reads Qt's own
  # qfuture.h lacks it.
  set(guard "#define QFUTURE_H\n")
  set(deleted_guard "#define QFUTURE_H\n#define QUILLMERE_GUARDED_QFUTURE 1\n")
  set(what_constructor "QFuture's converting constructor")
  set(what_assignment "QFuture's converting assignment")
  set(what_guard "the include guard QFUTURE_H")
  foreach(member IN ITEMS guard constructor assignment)
    string(FIND "${text}" "${${member}}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${original} does not hold ${what_${member}} as expected, so the build cannot "
                          "check it. Update cmake/FutureHandOffs.cmake for this Qt, or configure with "
                          "-DQUILLMERE_CHECK_FUTURE_HANDOFFS=OFF to build without the check.")
    endif()
    string(REPLACE "${${member}}" "${deleted_${member}}" text "${text}")
  endforeach()

  # Written through configure_file, which leaves a file alone when its text is the same, so that a
  # new configuration rebuilds nothing.
  set(staging "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/handoffs")
  file(WRITE "${staging}/qfuture.h" "${text}")
  configure_file("${staging}/qfuture.h" "${folder}/QtCore/qfuture.h" COPYONLY)
  # Qt's headers that include qfuture.h by a relative name would find Qt's own copy beside them:
  # copied here, they find this one (and the others they name, not here, in Qt's folders).
  get_filename_component(qt_core "${original}" DIRECTORY)
  foreach(forward IN ITEMS QFuture QFutureIterator QMutableFutureIterator QtCore)
    configure_file("${qt_core}/${forward}" "${folder}/QtCore/${forward}" COPYONLY)
  endforeach()

  # Read before anything else in every source (-include): it reads qfuture.h through the include path
  # as the source's own includes would, and stops the compilation where that is Qt's own header (a
  # folder of Qt's given with -I, or a target whose include path misses the copy), rather than letting
  # the source build unchecked. Once it is read, the copy's include guard keeps Qt's header out of the
  # rest of the source, whatever name that source includes it by.
  set(check "${folder}/FutureHandOffCheck.h")
  file(WRITE "${staging}/FutureHandOffCheck.h" [[
// Written by cmake/FutureHandOffs.cmake: read first in every source of a build with the hand-off check.
#pragma once
#include <QtCore/qfuture.h>
#ifndef QUILLMERE_GUARDED_QFUTURE
#error "This source reads Qt's own QtCore/qfuture.h, not the build's copy in which a typed future cannot become a QFuture<void>: put the copy's folders (cmake/FutureHandOffs.cmake) before Qt's on the include path, and give Qt's folders with -isystem, not -I, or configure with -DQUILLMERE_CHECK_FUTURE_HANDOFFS=OFF"
#endif
]])
  configure_file("${staging}/FutureHandOffCheck.h" "${check}" COPYONLY)

  # SYSTEM, as Qt's own folders are, and before them: GCC searches system folders in the order given.
  # Every target defined from here down takes both; a target of another project that links one of
  # the libraries takes them through the libraries (quillmere_library), so its own sources are
  # checked too. A target that sets QUILLMERE_UNFORCED_FUTURE_CHECK (the header checks, which show
  # that each header includes what it uses) reads the copy through the include path alone.
  # C++ sources only: the check header is C++ (a C source of an embedding project's target that links
  # a library must not be handed Qt's header).
  set(forced "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:QUILLMERE_UNFORCED_FUTURE_CHECK>>>>:SHELL:-include ${check}>")
  include_directories(BEFORE SYSTEM "${folder}" "${folder}/QtCore")
  add_compile_options("${forced}")
  add_library(QuillmereFutureHandOffs INTERFACE)
  target_include_directories(QuillmereFutureHandOffs SYSTEM BEFORE INTERFACE "${folder}" "${folder}/QtCore")
  target_compile_options(QuillmereFutureHandOffs INTERFACE "${forced}")
endfunction()
