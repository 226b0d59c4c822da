# The Windows build's own tests, run under Wine: the platform layer in-process, and the real
# ioswitch.exe started from Windows code with exact command-line texts.

# Console device and text encoder, code-page converters, the ways to UTF-8 and their block
# conversions as this compiler builds them, Windows Sockets
ioswitch_test(windows_platform_tests unit
  cli/windows/console_device_tests.cpp
  exchange/body/windows/system_converters_tests.cpp
  exchange/body/utf8_output_tests.cpp
  exchange/body/utf8_widening_tests.cpp
  exchange/body/${IOSWITCH_ARCHITECTURE}/utf8_widening_tests.cpp
  exchange/transport/windows/winsock_tests.cpp
  exchange/transport/windows/transport_tests.cpp)
target_link_libraries(windows_platform_tests PRIVATE ioswitch_cli ioswitch_body)

# ioswitch.exe against a scripted device (Winsock), output to a file, a pipe, NUL, no handle
target_sources(ioswitch_test_support PRIVATE support/windows/child_process.cpp)
target_link_libraries(ioswitch_test_support PUBLIC ws2_32)
ioswitch_test(windows_end_to_end_tests process cli/windows/end_to_end_tests.cpp)
ioswitch_test(windows_environment_tests slow cli/windows/environment_end_to_end_tests.cpp)

# The version resource and the manifest, read back from the program with windres.
add_test(NAME windows_resources COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows_resource_test
  $<TARGET_FILE:ioswitch> ${PROJECT_VERSION} ${CMAKE_RC_COMPILER})
set_tests_properties(windows_resources PROPERTIES LABELS unit)

# The batch example of the zip, run by cmd.exe against a scripted device
ioswitch_test(windows_batch_example_tests slow cli/windows/batch_example_tests.cpp)
target_compile_definitions(windows_batch_example_tests PRIVATE IOSWITCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
