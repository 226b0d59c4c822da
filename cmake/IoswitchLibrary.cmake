# ioswitch_library(<target> <folder> [SOURCES ...] [DEPENDS ...] [PRIVATE_DEPENDS ...])
#
# One static library per folder of the pipeline. Its headers (<folder>/*.h and those of its
# platform folder, <folder>/posix or <folder>/windows) are included as "<folder>/<name>.h".
# They are reachable by the library itself and by the targets that link it, and by nothing
# else: each library stages its own headers under the build tree, and the source tree is no
# include path, so an include of a library that is not a declared dependency fails to build.
if(WIN32)
  set(IOSWITCH_PLATFORM windows)
else()
  set(IOSWITCH_PLATFORM posix)
endif()

# The processor family, for code that uses an extension of its own: x86_64, arm64, or generic.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(IOSWITCH_ARCHITECTURE x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(IOSWITCH_ARCHITECTURE arm64)
else()
  set(IOSWITCH_ARCHITECTURE generic)
endif()

function(ioswitch_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
  add_library(${target} STATIC ${arg_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(dir ${folder} ${folder}/${IOSWITCH_PLATFORM})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    if(headers)
      file(MAKE_DIRECTORY ${root}/${dir})
    endif()
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${dir}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_PRIVATE_DEPENDS})
endfunction()
