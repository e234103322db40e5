# Helpers that give every library, test and benchmark of the tree the same shape.
#
# UNITY (libraries and tests): compile the target as a unity build, AXONEL_UNITY_BATCH_SIZE
# sources per unit, when AXONEL_UNITY_BUILD is on. Worth it for targets whose sources include
# the heavy toolkit headers; each source then must not clash with the others in its unit
# (no two file-local helpers of the same name, no file-scope using-directives or macros).
option(AXONEL_UNITY_BUILD "Compile the targets marked UNITY as unity builds" ON)
set(AXONEL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity unit")

function(_axonel_unity name enabled)
  if(enabled AND AXONEL_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AXONEL_UNITY_BATCH_SIZE})
    # Test fixtures in unnamed namespaces are fine; in a unit they look as if in a header.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
#
# axonel_library(<name>
#   [SOURCES files...]      default: src/*.cpp (and src/*.ui, *.qrc) of the current folder
#   [PUBLIC libs...] [PRIVATE libs...]
#   [QT]                     enables moc/uic/rcc
#   [UNITY])
# Public headers live in include/ beside src/.
function(axonel_library name)
  cmake_parse_arguments(A "QT;UNITY" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.ui
      ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.qrc)
    file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    list(APPEND A_SOURCES ${_headers})
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  _axonel_unity(${name} "${A_UNITY}")
  vtk_module_autoinit(TARGETS ${name} MODULES ${VTK_LIBRARIES})
endfunction()

# axonel_test(<name> SOURCES files... LIBS libs... [GUI] [GL] [SERIAL] [UNITY])
#   GUI: Qt widgets without GL, run on the offscreen platform.
#   GL : needs a display with OpenGL (scripts/test runs ctest under xvfb-run).
# Every test gets a private HOME so settings never touch the user's own.
function(axonel_test name)
  if(NOT AXONEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;GL;SERIAL;UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  _axonel_unity(${name} "${T_UNITY}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${name} PRIVATE
    AXONEL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    AXONEL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    AXONEL_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  vtk_module_autoinit(TARGETS ${name} MODULES ${VTK_LIBRARIES})
  set(_home ${CMAKE_BINARY_DIR}/TestHome/${name})
  file(MAKE_DIRECTORY ${_home} ${_home}/run)
  file(CHMOD ${_home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(_env "HOME=${_home}" "XDG_CONFIG_HOME=${_home}/.config" "XDG_DATA_HOME=${_home}/.local/share"
           "XDG_CACHE_HOME=${_home}/.cache" "XDG_RUNTIME_DIR=${_home}/run")
  set(_labels unit)
  # Programs with windows check the heap as they go: glibc's checking allocator and freed memory
  # overwritten, so that a widget used after it was deleted fails the test where it happens.
  # (Not with AddressSanitizer, which brings its own allocator.)
  if((T_GUI OR T_GL) AND NOT AXONEL_ASAN)
    list(APPEND _env "LD_PRELOAD=libc_malloc_debug.so.0" "GLIBC_TUNABLES=glibc.malloc.check=3"
                     "MALLOC_PERTURB_=165")
  endif()
  if(T_GUI)
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
    set(_labels gui)
  elseif(T_GL)
    set(_labels gl)
  else()
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  # The test discovery flattens an ENVIRONMENT list (only its first entry would survive), so
  # the environment is set by running every test through `cmake -E env`.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${_env}")
  set(_props LABELS "${_labels}")
  if(T_SERIAL OR T_GL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props})
endfunction()

# axonel_benchmark(<name> SOURCES files... LIBS libs...)
function(axonel_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  vtk_module_autoinit(TARGETS ${name} MODULES ${VTK_LIBRARIES})
endfunction()

# Adds the listed sub-folders that already hold a CMakeLists.txt, in the given order.
macro(axonel_subdirectories)
  foreach(_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    endif()
  endforeach()
endmacro()

# axonel_plugin(<plug-in id>
#   [SOURCES files...]       default: src/*.cpp, src/internal/*.cpp, include/*.h, src/*.ui, resources/*.qrc
#   [PUBLIC libs...] [PRIVATE libs...]
#   [OUTPUT_DIRECTORY dir])  default: the "plugins" folder beside the programs
# Builds lib<id with '_' for '.'>.so, a Qt plug-in whose resources hold META-INF/MANIFEST.MF
# and plugin.xml (when present in the plug-in folder) under ":/<id>/". The target is named
# after the library.
function(axonel_plugin id)
  cmake_parse_arguments(P "" "OUTPUT_DIRECTORY" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "." "_" target ${id})
  if(NOT P_SOURCES)
    file(GLOB P_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/internal/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/src/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/src/internal/*.ui
      ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/internal/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.qrc)
  endif()
  set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.qrc)
  set(_entries "")
  foreach(_file META-INF/MANIFEST.MF plugin.xml)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
      string(APPEND _entries "    <file alias=\"${_file}\">${CMAKE_CURRENT_SOURCE_DIR}/${_file}</file>\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${_qrc} CONTENT
    "<RCC>\n  <qresource prefix=\"/${id}\">\n${_entries}  </qresource>\n</RCC>\n")
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/plugins)
  endif()
  add_library(${target} SHARED ${P_SOURCES} ${_qrc})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${P_PUBLIC} PRIVATE ${P_PRIVATE})
  set_target_properties(${target} PROPERTIES
    AUTOMOC ON AUTOUIC ON AUTORCC ON
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY}
    BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY};${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/plugins;${P_OUTPUT_DIRECTORY}")
  target_compile_definitions(${target} PRIVATE AXONEL_PLUGIN_ID="${id}" AXONEL_PLUGIN_IID="${target}")
  # Every plug-in has a class PluginActivator: each library must bind to its own.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  vtk_module_autoinit(TARGETS ${target} MODULES ${VTK_LIBRARIES})
endfunction()
