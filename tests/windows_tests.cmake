# The Windows build's own tests, run under Wine: the platform layer in-process, and the real
# ioswitch.exe started from Windows code with exact command-line texts.

# Console device and text encoder, code-page converters, the conversions to UTF-8, their block
# conversions and the UTF-8 check as this compiler builds them, Windows Sockets
ioswitch_test(windows_platform_tests unit
  cli/windows/console_device_tests.cpp
  exchange/body/windows/system_converters_tests.cpp
  exchange/body/utf8_output_tests.cpp
  exchange/body/utf8_conversions_tests.cpp
  exchange/body/utf8_validation_tests.cpp
  exchange/body/${IOSWITCH_ARCHITECTURE}/processor_implementations_tests.cpp
  exchange/transport/windows/winsock_tests.cpp
  exchange/transport/windows/transport_tests.cpp)
target_link_libraries(windows_platform_tests PRIVATE ioswitch_cli ioswitch_body)

# The TLS stream (SChannel) against peers that end no handshake
ioswitch_test(windows_tls_stream_tests unit exchange/transport/windows/tls_stream_tests.cpp)
# ... and against OpenSSL's server, run natively beside Wine, through a probe program
add_executable(tls_probe exchange/transport/windows/tls_probe.cpp)
target_link_libraries(tls_probe PRIVATE ioswitch_exchange)
add_test(NAME windows_tls_server COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/exchange/transport/windows/tls_server_test
  $<TARGET_FILE:tls_probe> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows_tls_server PROPERTIES LABELS process)

# ioswitch.exe against a scripted device (Winsock), output to a file, a pipe, NUL, no handle
target_sources(ioswitch_test_support PRIVATE support/windows/child_process.cpp)
target_link_libraries(ioswitch_test_support PUBLIC ws2_32)
ioswitch_test(windows_end_to_end_tests process cli/windows/end_to_end_tests.cpp)
ioswitch_test(windows_environment_tests slow cli/windows/environment_end_to_end_tests.cpp)
ioswitch_test(windows_trace_end_to_end_tests process cli/windows/trace_end_to_end_tests.cpp)
# ... over TLS (SChannel): devices that end no handshake, settings that send nothing
ioswitch_test(windows_tls_end_to_end_tests process cli/windows/tls_end_to_end_tests.cpp)
# ... and the table of TLS cases (tls_cases.tsv), the same on every system, against OpenSSL's
# server run natively beside Wine
add_test(NAME windows_tls_cases COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/tls_cases_test windows
  $<TARGET_FILE:ioswitch> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows_tls_cases PROPERTIES LABELS process)
# ... with the trace on
add_test(NAME windows_trace_tls_end_to_end COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/windows/trace_tls_end_to_end_test
  $<TARGET_FILE:ioswitch> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows_trace_tls_end_to_end PROPERTIES LABELS process)

# ... and a name lookup that gets no answer, in network and mount namespaces of its own
add_test(NAME windows_lookup_limit COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/windows/lookup_limit_test
  $<TARGET_FILE:ioswitch> ${CMAKE_CROSSCOMPILING_EMULATOR} ${IOSWITCH_WINE_PREFIX})
set_tests_properties(windows_lookup_limit PROPERTIES LABELS process SKIP_RETURN_CODE 77)
# ... and against a scripted TLS device: replies cut short, the read limit, CA files, the order
add_test(NAME windows_tls_scripted_device COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/windows/tls_scripted_device_test
  $<TARGET_FILE:ioswitch> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows_tls_scripted_device PROPERTIES LABELS process)

# The version resources and the manifest, read back from the programs with windres.
add_test(NAME windows_resources COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows_resource_test
  $<TARGET_FILE:ioswitch> ${PROJECT_VERSION} ${CMAKE_RC_COMPILER} $<TARGET_FILE:ioswitch-device>)
set_tests_properties(windows_resources PROPERTIES LABELS unit)
# The libraries the program imports.
add_test(NAME windows_imports COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows_imports_test
  $<TARGET_FILE:ioswitch> ${CMAKE_OBJDUMP})
set_tests_properties(windows_imports PROPERTIES LABELS unit)

# ioswitch-device.exe: ioswitch.exe switching its outputs, its log, version and options, its stop
add_library(ioswitch_device_process STATIC device/device_process.cpp device/windows/device_process.cpp)
target_compile_definitions(ioswitch_device_process PRIVATE IOSWITCH_DEVICE_BINARY="$<TARGET_FILE:ioswitch-device>")
target_link_libraries(ioswitch_device_process PUBLIC ioswitch_test_support)
add_dependencies(ioswitch_device_process ioswitch-device)
ioswitch_test(windows_device_tests process device/windows/device_end_to_end_tests.cpp)
target_link_libraries(windows_device_tests PRIVATE ioswitch_device_process)
target_compile_definitions(windows_device_tests PRIVATE IOSWITCH_VERSION="${PROJECT_VERSION}"
  IOSWITCH_DEVICE_BINARY="$<TARGET_FILE:ioswitch-device>")
add_test(NAME windows_device_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/device/windows_device_stop_test
  ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ioswitch-device>)
set_tests_properties(windows_device_stop PROPERTIES LABELS process TIMEOUT 120)

# The batch example of the zip, run by cmd.exe against a scripted device and ioswitch-device.exe
ioswitch_test(windows_batch_example_tests slow cli/windows/batch_example_tests.cpp)
target_compile_definitions(windows_batch_example_tests PRIVATE IOSWITCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(windows_batch_example_tests PRIVATE ioswitch_device_process)
