# Runs at the end of `cmake --install` (and of cpack's install into its staging folder), once the
# files are in place. Set before it: HREFSCOUT_DATADIR (the data folder, relative to the prefix or
# absolute) and HREFSCOUT_BUILD_DIR (the build folder whose install this is). Run on its own with
# `cmake -D... -P` it does the same for that build folder and prefix.

# The desktop learns the item-list type and which program opens it from the caches in the data
# folder (mime/mime.cache, applications/mimeinfo.cache), which a Debian package's triggers make
# for /usr but nothing makes for another prefix such as /usr/local. A staging folder (DESTDIR, as
# cpack's) gets none: a package must not carry the caches, the target machine makes its own.
if("$ENV{DESTDIR}" STREQUAL "")
  if(IS_ABSOLUTE "${HREFSCOUT_DATADIR}")
    set(data "${HREFSCOUT_DATADIR}")
  else()
    set(data "${CMAKE_INSTALL_PREFIX}/${HREFSCOUT_DATADIR}")
  endif()
  find_program(HREFSCOUT_UPDATE_MIME update-mime-database)
  if(HREFSCOUT_UPDATE_MIME)
    execute_process(COMMAND "${HREFSCOUT_UPDATE_MIME}" "${data}/mime" RESULT_VARIABLE failed
                    OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed)
      message(FATAL_ERROR "update-mime-database ${data}/mime failed (${failed}):\n${said}")
    endif()
    message(STATUS "Registered the item-list type: ${data}/mime/mime.cache")
  else()
    message(WARNING "update-mime-database (package shared-mime-info) is not installed: the item-list "
                    "type (.WLS) is not registered under ${data}/mime until it runs there")
  endif()
  find_program(HREFSCOUT_UPDATE_DESKTOP update-desktop-database)
  if(HREFSCOUT_UPDATE_DESKTOP)
    execute_process(COMMAND "${HREFSCOUT_UPDATE_DESKTOP}" "${data}/applications" RESULT_VARIABLE failed
                    OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed)
      message(WARNING "update-desktop-database ${data}/applications failed (${failed}):\n${said}")
    else()
      message(STATUS "Registered the desktop entry's types: ${data}/applications/mimeinfo.cache")
    endif()
  endif()
endif()

# `sudo cmake --install build` runs as root, and CMake then writes build/install_manifest.txt as
# root's: the build folder's owner could not write it again, and their next cpack (which writes
# the same file) would stop with "Permission denied". Made here, before CMake writes into it, the
# file is the folder owner's and stays so. A link in its place is left alone, never followed.
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
if(user STREQUAL "0" AND IS_DIRECTORY "${HREFSCOUT_BUILD_DIR}")
  execute_process(COMMAND stat -c %u:%g "${HREFSCOUT_BUILD_DIR}" OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${HREFSCOUT_BUILD_DIR}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${HREFSCOUT_BUILD_DIR}/install_manifest.txt")
  endif()
  if(owner MATCHES "^[0-9]+:[0-9]+$" AND NOT owner MATCHES "^0:" AND NOT IS_SYMLINK "${manifest}")
    file(TOUCH "${manifest}")
    execute_process(COMMAND chown -h "${owner}" "${manifest}" RESULT_VARIABLE failed ERROR_VARIABLE said)
    if(failed)
      message(WARNING "could not give ${manifest} to the build folder's owner: ${said}")
    endif()
  endif()
endif()
