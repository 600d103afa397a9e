# The installed package: the component and the layers below it, the CMake
# package with aafpack_add_version_info, aafpack.pc, and the tools aafident
# and resnote as the install component "tools". Under add_subdirectory a
# parent's install gets none of it unless it sets AAFPACK_INSTALL.

option(AAFPACK_INSTALL "Install AAFPack with this project" ${PROJECT_IS_TOP_LEVEL})
if(NOT AAFPACK_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
install(TARGETS aafpack aafpack_platform aafpack_formats aafpack_classes aafpack_component EXPORT AAFPackTargets
        COMPONENT development)
# The public headers only: <aafpack/AAFPack.h> and what it includes.
install(DIRECTORY classes/aafpack component/aafpack DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
# The AAF file reader, aafpack::aaffile, where it is built: <aafpack/AAFFile.h>.
if(TARGET aafpack_aaffile)
  install(TARGETS aafpack_aaffile EXPORT AAFPackTargets COMPONENT development)
  install(DIRECTORY aaffile/aafpack DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT development)
endif()
install(EXPORT AAFPackTargets NAMESPACE aafpack::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack COMPONENT development)

# The tools, which a user can leave out (cmake --install --component development).
if(NOT WIN32)
  install(TARGETS resnote EXPORT AAFPackToolTargets COMPONENT tools)
  install(EXPORT AAFPackToolTargets NAMESPACE aafpack::
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack COMPONENT tools)
endif()
if(TARGET aafident)
  install(TARGETS aafident COMPONENT tools)
endif()
# Their manual pages, with the project's version.
foreach(tool aafident resnote)
  if(TARGET ${tool})
    configure_file(docs/man/${tool}.1.in ${PROJECT_BINARY_DIR}/man/${tool}.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT tools)
  endif()
endforeach()

configure_package_config_file(cmake/AAFPackConfig.cmake.in
  ${PROJECT_BINARY_DIR}/AAFPackConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/AAFPackConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/AAFPackConfig.cmake
              ${PROJECT_BINARY_DIR}/AAFPackConfigVersion.cmake
              cmake/AAFPackVersionInfo.cmake cmake/FindAAFSDK.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack COMPONENT development)

if(WIN32)
  set(AAFPACK_PC_SYSTEM_LIBS "-lole32 -lversion")
else()
  set(AAFPACK_PC_SYSTEM_LIBS "-luuid")
endif()
# The AAF file library comes first where it is built: it needs the others.
if(TARGET aafpack_aaffile)
  set(AAFPACK_PC_AAFFILE "-laafpack_aaffile ")
endif()
# Relocatable: the prefix is found from where the .pc file lies.
file(RELATIVE_PATH AAFPACK_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file(cmake/aafpack.pc.in ${PROJECT_BINARY_DIR}/aafpack.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/aafpack.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
