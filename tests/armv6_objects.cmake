# The project's own sources (the two programs and every library of ours they link), compiled
# once more as Raspberry Pi OS's compiler compiles for a Raspberry Pi 1, Zero or Zero W: ARMv6
# with VFP, hard float, ARM code. Their objects must say ARMv6, so that a build on such a Pi
# gives programs it can run: no code of ours may need ARMv7. They are not linked, since
# Debian's armhf C library and C++ runtime are built for ARMv7.
set(IOSWITCH_ARMV6_FLAGS -march=armv6kz+fp -mfloat-abi=hard -marm)
set(pending ioswitch ioswitch-device)
set(seen)
set(armv6_objects)
while(pending)
  list(POP_FRONT pending target)
  if(NOT TARGET ${target} OR target IN_LIST seen)
    continue()
  endif()
  list(APPEND seen ${target})
  get_target_property(type ${target} TYPE)
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  list(APPEND pending ${links})
  if(NOT target MATCHES "^ioswitch" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
    continue()
  endif()
  list(FILTER sources INCLUDE REGEX "\\.(c|cpp)$")
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
  add_library(${target}_armv6 OBJECT ${sources})
  # The target's own settings, and the headers of what it links.
  target_include_directories(${target}_armv6 PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_armv6 PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${target}_armv6 PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS> ${IOSWITCH_ARMV6_FLAGS})
  target_link_libraries(${target}_armv6 PRIVATE ${links})
  list(APPEND armv6_objects $<TARGET_OBJECTS:${target}_armv6>)
  # The test is a unit test: built with the unit tests alone as well.
  add_dependencies(tests_unit ${target}_armv6)
endwhile()

# The program's own objects, built for Debian's armhf, show that the test tells ARMv7 apart.
add_test(NAME armv6_objects COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/armv6_objects_test
  "$<TARGET_OBJECTS:ioswitch>" -- "${armv6_objects}" COMMAND_EXPAND_LISTS)
set_tests_properties(armv6_objects PROPERTIES LABELS unit)
