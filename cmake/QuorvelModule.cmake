# One static library per core subsystem folder. Every .cpp in the folder (and
# below it) belongs to the library; DEPENDS names the lower floors it stands on.
function(quorvel_core_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(quorvel_core_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A subsystem not built yet: nothing to compile, but its name links.
    add_library(quorvel_core_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(quorvel_core_${name} ${scope} ${PROJECT_SOURCE_DIR}/src/core)
  target_link_libraries(quorvel_core_${name} ${scope} Qt6::Core ${ARG_DEPENDS})
  foreach(mod IN LISTS ARG_QT)
    target_link_libraries(quorvel_core_${name} ${scope} Qt6::${mod})
  endforeach()
endfunction()

# A GoogleTest executable registered with CTest. Tests run with the offscreen
# platform so that none of them needs a display, and with password hashes of
# few iterations (a stored hash keeps its own count, so nothing else changes).
function(quorvel_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quorvel_test_support GTest::gtest ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Sanitized code runs several times slower.
  if(QUORVEL_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QUORVEL_TEST_PBKDF2_ITERATIONS=1000;${ARG_ENV}")
endfunction()
