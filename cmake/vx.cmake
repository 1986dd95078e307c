# One library per source folder: every .cpp/.h found there is part of it, so
# adding a file needs no edit here.
function(vx_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder with headers only (or nothing yet) still gives a target to link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per folder below tests/<kind>/; every .cpp in it belongs to it.
# Window tests get the offscreen platform, so they need no display.
function(vx_test_dirs kind)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${kind}/*)
  foreach(_dir ${_dirs})
    if(IS_DIRECTORY ${_dir})
      get_filename_component(_area ${_dir} NAME)
      file(GLOB _src CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h)
      if(_src)
        set(_exe ${kind}_${_area})
        add_executable(${_exe} ${_src})
        target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
        # A unit test folder named after a library links just that library,
        # so one subsystem's tests build while another is half-written.
        if(kind STREQUAL "unit" AND TARGET vx_${_area})
          target_link_libraries(${_exe} PRIVATE vx_${_area} ${ARG_DEPS})
        elseif(kind STREQUAL "unit" AND NOT _area STREQUAL "app")
          target_link_libraries(${_exe} PRIVATE ${ARG_DEPS})
        else()
          target_link_libraries(${_exe} PRIVATE vx_app ${ARG_DEPS})
        endif()
        set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        add_test(NAME ${_exe} COMMAND ${_exe})
        set_tests_properties(${_exe} PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_CMAKE_COMMAND=${CMAKE_COMMAND};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
          TIMEOUT 600)
        if(NOT kind STREQUAL "unit")
          set_tests_properties(${_exe} PROPERTIES RUN_SERIAL TRUE)
        endif()
      endif()
    endif()
  endforeach()
endfunction()
