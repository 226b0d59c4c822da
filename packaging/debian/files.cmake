# Run by CPack after it has installed the files into its staging folder and before it packs
# them: adds what Debian's policy asks of every package.
#   - programs without the compilers' version notes (CPack has stripped their symbols);
#   - manual pages compressed with gzip -9n (no name or time stamp, so the same page always
#     gives the same bytes);
#   - /usr/share/doc/ioswitch/copyright, in the machine-readable format;
#   - /usr/share/doc/ioswitch/changelog.gz, whose latest entry must name the package's version.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(source "${CPACK_IOSWITCH_PACKAGING_DIR}/debian")
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

# Writes `input` compressed to `output`, readable by everyone.
function(gzip_to input output)
  execute_process(COMMAND gzip -9nc "${input}" OUTPUT_FILE "${output}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
  file(CHMOD "${output}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB programs "${usr}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_IOSWITCH_STRIP}" --remove-section=.comment "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program}: ${failed}")
  endif()
endforeach()

file(GLOB pages "${usr}/share/man/man*/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${usr}/share/man")
endif()
foreach(page IN LISTS pages)
  gzip_to("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# A version without its entry would ship a changelog that tells nothing about it.
file(STRINGS "${source}/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "the latest entry of ${source}/changelog is not for version ${CPACK_PACKAGE_VERSION}: ${top}")
endif()

file(MAKE_DIRECTORY "${doc}")
foreach(folder "${usr}/share/doc" "${doc}")
  file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
       WORLD_EXECUTE)
endforeach()
file(COPY_FILE "${source}/copyright" "${doc}/copyright")
file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_to("${source}/changelog" "${doc}/changelog.gz")
