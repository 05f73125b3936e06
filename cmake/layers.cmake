# The program's logic as one static library a layer, linked one way only:
#
#   tessal_arithmetic       arithmetic/        the prime table, the factorization
#   tessal_console          console/           the console interface, keys, the line editor,
#                                              Shift-JIS units, the number text
#   tessal_count            forms/count/       the fast count's pieces: sieve, modular
#                                              arithmetic, vector powers, leaf counts, team
#                                              (uses arithmetic)
#   tessal_forms            forms/             the fundamental discriminant search and the
#                                              count (uses arithmetic, count)
#   tessal_table            table/             the class-number tables: the reduced-form sieve,
#                                              the single-D count on many threads, the rows
#                                              of a range in order (uses arithmetic, the
#                                              public forms/*.h)
#   tessal_command          command/           the table mode's loop: rows streamed in order,
#                                              progress, --verify (uses the public forms/*.h
#                                              and table/*.h, the command line's arguments)
#   tessal_dialogue         dialogue/          the main loop, input, conversion, report lines,
#                                              messages, clock, fault stop (uses arithmetic,
#                                              console, the public forms/*.h)
#   tessal_backends_common  backends/common/   what every platform's console shares: the
#                                              screen model, the redirected streams
#                                              (uses console)
#   tessal_backends_posix   backends/posix/    the terminal: raw mode, keys, screen, encoding
#                                              (uses console, backends/common)
#   tessal_backends_windows backends/windows/  the Windows console: modes, input records,
#                                              screen, code pages (uses console,
#                                              backends/common); one of the two is built
#
# Each layer is compiled against an include tree of its own, made of links to just the
# headers it may use, so an include that reaches the wrong way fails to build; each of its
# headers is compiled alone against that tree too. What the trees cannot hold (a quoted
# include with "..", a platform header in a portable layer) is checked over the sources by
# cmake/check_includes.cmake, a test of `make check`. Programs and
# tests above the layers include from the project root.
#
# Used by the program's build and by the fuzz project; set TESSAL_ROOT first.

# tessal_include_tree(NAME ENTRY...): ${CMAKE_BINARY_DIR}/include/NAME holds a link to each
# ENTRY, a folder or a glob of headers relative to the project root.
function(tessal_include_tree name)
  set(tree ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${tree})
  foreach(entry IN LISTS ARGN)
    if(entry MATCHES "[*]")
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${TESSAL_ROOT} ${TESSAL_ROOT}/${entry})
    else()
      set(headers ${entry})
    endif()
    foreach(path IN LISTS headers)
      get_filename_component(parent ${tree}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${TESSAL_ROOT}/${path} ${tree}/${path} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# tessal_layer(NAME SOURCES GLOB... SEES ENTRY... USES TARGET...)
function(tessal_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;SEES;USES")
  list(TRANSFORM layer_SOURCES PREPEND ${TESSAL_ROOT}/)
  file(GLOB sources CONFIGURE_DEPENDS ${layer_SOURCES})
  # A platform seam's two sides: NAME_posix.cpp and NAME_windows.cpp, one built a platform.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix[.]cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows[.]cpp$")
  endif()
  add_library(${name} STATIC ${sources})
  tessal_include_tree(${name} ${layer_SEES})
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/include/${name})
  target_link_libraries(${name} PUBLIC ${layer_USES})

  # Each of the layer's headers compiled alone against the layer's tree: a header that only
  # ever builds inside a higher layer's sources must still reach no further than its own.
  set(header_globs ${layer_SOURCES})
  list(TRANSFORM header_globs REPLACE "[.]cpp$" ".h")
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${TESSAL_ROOT} ${header_globs})
  set(checks "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(check ${CMAKE_BINARY_DIR}/header_checks/${name}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(${name}_headers OBJECT ${checks})
    target_include_directories(${name}_headers PRIVATE ${CMAKE_BINARY_DIR}/include/${name})
    add_dependencies(${name} ${name}_headers)
  endif()
endfunction()

tessal_layer(tessal_arithmetic
  SOURCES arithmetic/*.cpp
  SEES arithmetic)
tessal_layer(tessal_console
  SOURCES console/*.cpp
  SEES console)
tessal_layer(tessal_count
  SOURCES forms/count/*.cpp
  SEES arithmetic forms/count
  USES tessal_arithmetic)
tessal_layer(tessal_forms
  SOURCES forms/*.cpp
  SEES arithmetic forms
  USES tessal_arithmetic tessal_count)
tessal_layer(tessal_table
  SOURCES table/*.cpp
  SEES arithmetic forms/*.h table
  USES tessal_arithmetic tessal_forms)
tessal_layer(tessal_command
  SOURCES command/*.cpp
  SEES forms/*.h forms/count/cpus.h table/*.h command dialogue/command_line.h
  USES tessal_forms tessal_table)
tessal_layer(tessal_dialogue
  SOURCES dialogue/*.cpp
  SEES arithmetic console forms/*.h dialogue
  USES tessal_arithmetic tessal_console tessal_forms)
tessal_layer(tessal_backends_common
  SOURCES backends/common/*.cpp
  SEES console backends/common
  USES tessal_console)
# One platform's backend: the terminal on POSIX systems, the console on Windows.
if(WIN32)
  tessal_layer(tessal_backends_windows
    SOURCES backends/windows/*.cpp
    SEES console backends/common backends/windows
    USES tessal_console tessal_backends_common)
  set(tessal_backend tessal_backends_windows)
else()
  tessal_layer(tessal_backends_posix
    SOURCES backends/posix/*.cpp
    SEES console backends/common backends/posix
    USES tessal_console tessal_backends_common)
  set(tessal_backend tessal_backends_posix)
endif()

# Everything, for the program and the tests.
add_library(tessal_core INTERFACE)
target_link_libraries(tessal_core INTERFACE tessal_dialogue tessal_command ${tessal_backend})
target_include_directories(tessal_core INTERFACE ${TESSAL_ROOT})
