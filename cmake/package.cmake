# The portable Windows package: starvane-<version>-win64.zip holds one folder
# of the same name with the executables, the sample replay files, a README for
# Windows users and the licence. Nothing needs installing: unpack and start
# starvane.exe. Built with every build of the Windows executables.
set(STARVANE_PACKAGE_NAME starvane-${PROJECT_VERSION}-win64)
set(STARVANE_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${STARVANE_PACKAGE_NAME}.zip)

function(starvane_add_package)
  set(stage ${CMAKE_BINARY_DIR}/package)
  set(exes $<TARGET_FILE:starvane>)
  set(exe_targets starvane)
  # The start-mode campaign tool goes along where this build makes it.
  if(TARGET starvane-ttff)
    list(APPEND exes $<TARGET_FILE:starvane-ttff>)
    list(APPEND exe_targets starvane-ttff)
  endif()
  # The hub, which shares a COM port over TCP.
  if(TARGET starvane-hub)
    list(APPEND exes $<TARGET_FILE:starvane-hub>)
    list(APPEND exe_targets starvane-hub)
  endif()
  file(GLOB samples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/samples/*.pgl)
  # Every package carries the licence.
  set(licence ${CMAKE_SOURCE_DIR}/LICENSE)
  set(STARVANE_README_LICENCE "  LICENSE             the licence (BSD 2-Clause)\r\n")
  if(NOT EXISTS ${licence})
    message(FATAL_ERROR "There is no LICENSE at the top of the sources; a package must carry it.")
  endif()
  # The README lists what the folder holds.
  set(STARVANE_README_TTFF "")
  if(TARGET starvane-ttff)
    string(CONCAT STARVANE_README_TTFF
           "  starvane-ttff.exe   a command-line tool for time-to-first-fix campaigns;\r\n"
           "                      run \"starvane-ttff --help\" in a Command Prompt\r\n")
  endif()
  set(STARVANE_README_HUB "")
  if(TARGET starvane-hub)
    string(CONCAT STARVANE_README_HUB
           "  starvane-hub.exe    shares one receiver (a COM port) with several programs\r\n"
           "                      over TCP; run \"starvane-hub --help\" in a Command Prompt\r\n")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/README.txt ${stage}-readme/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  # Lists go to the script '|'-separated.
  string(REPLACE ";" "|" exe_args "${exes}")
  string(REPLACE ";" "|" sample_args "${samples}")
  add_custom_command(
    OUTPUT ${STARVANE_PACKAGE_ZIP}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DNAME=${STARVANE_PACKAGE_NAME}
            -DZIP=${STARVANE_PACKAGE_ZIP} -DEXES=${exe_args} -DSAMPLES=${sample_args}
            -DREADME=${stage}-readme/README.txt -DLICENCE=${licence}
            -P ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake
    DEPENDS ${exe_targets} ${CMAKE_SOURCE_DIR}/cmake/make_package.cmake
            ${stage}-readme/README.txt ${samples} ${licence}
    COMMENT "Packing ${STARVANE_PACKAGE_NAME}.zip"
    VERBATIM)
  add_custom_target(package-win64 ALL DEPENDS ${STARVANE_PACKAGE_ZIP})
endfunction()

# At the end of the top folder, when every executable target is known.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL starvane_add_package)
