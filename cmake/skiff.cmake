# One static library per folder; its sources are every .cpp in the folder,
# so a new concept is just a new header and source pair.
function(skiff_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One GoogleTest executable per test folder and label. Files named
# *_gui_test.cpp need an X server and get their own executable.
# Properties every test gets besides its label.
set(skiff_test_properties "")
if(SKIFF_TEST_ENVIRONMENT)
  set(skiff_test_properties ENVIRONMENT "${SKIFF_TEST_ENVIRONMENT}")
endif()

function(skiff_tests folder)
  file(GLOB unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_gui_test.cpp)
  file(GLOB e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_e2e_test.cpp)
  foreach(special ${gui_sources} ${e2e_sources})
    list(REMOVE_ITEM unit_sources ${special})
  endforeach()
  if(unit_sources)
    skiff_test_executable(${folder}_tests unit "${unit_sources}" ${ARGN})
  endif()
  if(gui_sources)
    skiff_test_executable(${folder}_gui_tests gui "${gui_sources}" ${ARGN})
  endif()
  if(e2e_sources)
    # Every test process gets a private network namespace with its own
    # loopback, so each may bind port 80 and run beside the others.
    add_executable(${folder}_e2e_tests ${e2e_sources})
    target_link_libraries(${folder}_e2e_tests PRIVATE ${ARGN} skiff_test_common GTest::gtest_main)
    set_target_properties(${folder}_e2e_tests PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/e2e/run_isolated)
    gtest_discover_tests(${folder}_e2e_tests
      PROPERTIES LABELS e2e ${skiff_test_properties}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

function(skiff_test_executable name label sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} skiff_test_common GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} ${skiff_test_properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# wxWidgets through wx-config: skiff_wx_base (wxString only, for the support
# library) and skiff_wx_core (windows, bitmaps, images).
function(skiff_find_wx)
  find_program(WX_CONFIG wx-config REQUIRED)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags OUTPUT_VARIABLE wx_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs core,base OUTPUT_VARIABLE wx_core_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(wx_flags UNIX_COMMAND "${wx_flags}")
  separate_arguments(wx_base_libs UNIX_COMMAND "${wx_base_libs}")
  separate_arguments(wx_core_libs UNIX_COMMAND "${wx_core_libs}")
  add_library(skiff_wx_base INTERFACE)
  target_compile_options(skiff_wx_base INTERFACE ${wx_flags})
  target_link_libraries(skiff_wx_base INTERFACE ${wx_base_libs})
  add_library(skiff_wx_core INTERFACE)
  target_compile_options(skiff_wx_core INTERFACE ${wx_flags})
  target_link_libraries(skiff_wx_core INTERFACE ${wx_core_libs})
endfunction()
