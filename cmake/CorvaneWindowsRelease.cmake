# How a Windows build makes the plug-in library fit to ship: it loads on
# every Windows the host runs on, from XP SP3 on; its debug information lies
# in a file beside it instead of in it; and two builds of the same sources,
# in whatever directories, give the same bytes.

# corvane_shipped_objects(<target>): the target's objects carry debug
# information for the split below, and no path of the machine that built
# them: both the sources and the build tree map to ".", so a crash address
# resolves to a path relative to the checkout. Function-local statics are
# initialised without the runtime's lock: the host calls the plug-in on one
# thread at a time, and that lock is a semaphore which the runtime makes
# once per load of the library and never closes, one handle lost each time
# the host unloads it.
function(corvane_shipped_objects target)
  if(MINGW)
    target_compile_options(${target} PRIVATE -g -fno-threadsafe-statics
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  endif()
endfunction()

# corvane_shipped_library(<target>): the library's PE header names the
# oldest Windows it loads on, carries no link time, and its debug
# information and symbol table (half the library's size) move to
# <library>.debug beside it, which the library names in its .gnu_debuglink
# section (file name and checksum) so that a debugger or addr2line finds it
# for a user's crash address.
function(corvane_shipped_library target)
  if(NOT MINGW)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "Splitting the debug information needs the target's objcopy")
  endif()
  # Windows XP is 5.1; its 64-bit edition, the first 64-bit Windows, is 5.2.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(minor 1)
  else()
    set(minor 2)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # See the file: registering the unwind tables at load loses a handle.
    target_sources(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/platform/unwind_tables_dw2.cc)
    target_link_options(${target} PRIVATE
      -Wl,--wrap=__register_frame_info,--wrap=__deregister_frame_info
      -Wl,--wrap=_Unwind_Find_FDE)
  endif()
  target_link_options(${target} PRIVATE
    -Wl,--subsystem,windows:5.0${minor}
    -Wl,--major-os-version,5 -Wl,--minor-os-version,${minor}
    -Wl,--no-insert-timestamp)
  # objcopy stamps the files it writes with the time unless told a fixed
  # one; 0 is what the linker writes with --no-insert-timestamp.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug
            $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${objcopy} --strip-all
            --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
