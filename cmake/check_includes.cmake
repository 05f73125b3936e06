# The include rules the layers' include trees cannot hold on their own, checked over the
# sources (cmake -P, from the project root given as ROOT):
#   1. A quoted include names a path from the project root: no "..", no absolute path, so no
#      include can step around a layer's include tree.
#   2. The portable layers (arithmetic, console, forms, table, command, dialogue,
#      backends/common) include only the C++ standard library's headers and the compiler's
#      vector intrinsics; a platform's headers (POSIX, Win32) belong to its backend folder,
#      the main files and the named platform seams below.
# Prints every offending line and fails when there is one.

cmake_policy(SET CMP0009 NEW)  # the glob below follows no link

# The platform seams: the one file a platform call of a portable layer lives in, and each
# platform header it may include, as file:header.
set(seams
  dialogue/clock_posix.cpp:time.h
  dialogue/clock_windows.cpp:windows.h
  forms/count/signal_mask_posix.cpp:pthread.h
  forms/count/signal_mask_posix.cpp:signal.h
  forms/count/threads_posix.cpp:pthread.h
  forms/count/threads_posix.cpp:sched.h
  forms/count/cpus_posix.cpp:sched.h)

# The C++ standard library's headers, the C library's in their <cname> forms included.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath compare concepts condition_variable csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception
  execution filesystem format forward_list fstream functional future initializer_list iomanip
  ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
  mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
  streambuf string string_view syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version)
# The compiler's own vector intrinsics: no platform, the same on every target.
set(intrinsic_headers immintrin.h)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/*.h ${ROOT}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.git)/")

set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  set(portable FALSE)
  if(source MATCHES "^(arithmetic|console|forms|table|command|dialogue|backends/common)/")
    set(portable TRUE)
  endif()
  foreach(line IN LISTS includes)
    if(line MATCHES "\"([^\"]*)\"")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
        list(APPEND faults "${source}: ${line}  (a quoted include names a path from the project root)")
      endif()
    elseif(portable AND line MATCHES "<([^>]*)>")
      set(header ${CMAKE_MATCH_1})
      list(FIND standard_headers ${header} standard)
      list(FIND intrinsic_headers ${header} intrinsic)
      list(FIND seams ${source}:${header} seam)
      if(standard EQUAL -1 AND intrinsic EQUAL -1 AND seam EQUAL -1)
        list(APPEND faults "${source}: ${line}  (a platform header outside the backends and the named seams)")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "include rules broken:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "include rules hold over ${count} files")
