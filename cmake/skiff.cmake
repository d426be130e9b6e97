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

# libFuzzer programs of a folder (SKIFF_FUZZ=ON, clang): every
# fuzz/<name>_fuzz.cpp becomes the program <name>_fuzz, linked with the given
# libraries and the shared start-up that turns the library's log off.
# scripts/fuzz finds them by the same pattern.
function(skiff_fuzz_targets)
  if(NOT SKIFF_FUZZ)
    return()
  endif()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(source ${fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/support/fuzz/zell_fuzz_init.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN} -fsanitize=fuzzer)
  endforeach()
endfunction()

# Writes output, a source that defines skiff_update_keys_text: the minisign
# public keys of keys_file (one or more "untrusted comment:" lines, each
# followed by its base64 key line), or an empty text when keys_file is empty.
# A missing or malformed file stops the configure step.
function(skiff_update_keys_source keys_file output)
  set(keys_text "")
  if(NOT keys_file STREQUAL "")
    if(NOT EXISTS "${keys_file}")
      message(FATAL_ERROR "SKIFF_UPDATE_KEYS: no such file: ${keys_file}")
    endif()
    file(STRINGS "${keys_file}" lines)
    set(expect_key OFF)
    set(count 0)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "\r$" "" line "${line}")
      if(expect_key)
        # "Ed", an 8-byte key id and a 32-byte Ed25519 key: 56 base64 digits.
        if(NOT line MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
          message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: not a minisign public key line: ${line}")
        endif()
        string(LENGTH "${line}" length)
        if(NOT length EQUAL 56)
          message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: a minisign public key line has 56 characters: ${line}")
        endif()
        string(APPEND keys_text "untrusted comment:\\n${line}\\n")
        math(EXPR count "${count} + 1")
        set(expect_key OFF)
      elseif(line MATCHES "^untrusted comment:")
        set(expect_key ON)
      elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: expected an \"untrusted comment:\" line, found: ${line}")
      endif()
    endforeach()
    if(expect_key)
      message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: the last \"untrusted comment:\" line has no key after it")
    endif()
    if(count EQUAL 0)
      message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: holds no minisign public key")
    endif()
    if(count GREATER 16)
      message(FATAL_ERROR "SKIFF_UPDATE_KEYS: ${keys_file}: at most 16 keys are trusted, found ${count}")
    endif()
  endif()
  set(content "// Generated from SKIFF_UPDATE_KEYS at configure time; empty: unsigned updates.\n#include \"launcher_update_keys.h\"\n\nconst char skiff_update_keys_text[] = \"${keys_text}\";\n")
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
endfunction()
