# The program's logic as one static library a layer, linked one way only:
#
#   tessal_arithmetic  arithmetic/          the prime table, the factorization
#   tessal_console     dialogue/console/    the console interface, keys, the line editor,
#                                           Shift-JIS units, the number text
#   tessal_forms       forms/, forms/count/ the fundamental discriminant search and the count
#                                           (uses arithmetic, console)
#   tessal_dialogue    dialogue/            the main loop, input, conversion, messages, clock,
#                                           fault stop (uses arithmetic, console, forms)
#   tessal_backends    dialogue/backends/   the terminal and the redirected streams
#                                           (uses console)
#
# Each layer is compiled against an include tree of its own, made of links to just the
# headers it may use, so an include that reaches the wrong way fails to build. Programs and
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
  add_library(${name} STATIC ${sources})
  tessal_include_tree(${name} ${layer_SEES})
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/include/${name})
  target_link_libraries(${name} PUBLIC ${layer_USES})
endfunction()

tessal_layer(tessal_arithmetic
  SOURCES arithmetic/*.cpp
  SEES arithmetic)
tessal_layer(tessal_console
  SOURCES dialogue/console/*.cpp
  SEES dialogue/console)
tessal_layer(tessal_forms
  SOURCES forms/*.cpp forms/count/*.cpp
  SEES arithmetic dialogue/console forms
  USES tessal_arithmetic tessal_console)
tessal_layer(tessal_dialogue
  SOURCES dialogue/*.cpp
  SEES arithmetic dialogue/console forms/*.h dialogue/*.h
  USES tessal_arithmetic tessal_console tessal_forms)
tessal_layer(tessal_backends
  SOURCES dialogue/backends/*.cpp
  SEES dialogue/console dialogue/backends
  USES tessal_console)

# Everything, for the program and the tests.
add_library(tessal_core INTERFACE)
target_link_libraries(tessal_core INTERFACE tessal_dialogue tessal_backends)
target_include_directories(tessal_core INTERFACE ${TESSAL_ROOT})
