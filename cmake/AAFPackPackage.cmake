# The installed package: the component and the layers below it, and resnote.

include(CMakePackageConfigHelpers)
install(TARGETS aafpack aafpack_platform aafpack_classes aafpack_component EXPORT AAFPackTargets)
if(NOT WIN32)
  install(TARGETS resnote EXPORT AAFPackTargets)
endif()
# The public headers only: <aafpack/AAFPack.h> and what it includes.
install(DIRECTORY classes/aafpack component/aafpack DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT AAFPackTargets NAMESPACE aafpack::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack)
configure_package_config_file(cmake/AAFPackConfig.cmake.in
  ${PROJECT_BINARY_DIR}/AAFPackConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/AAFPackConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/AAFPackConfig.cmake
              ${PROJECT_BINARY_DIR}/AAFPackConfigVersion.cmake
              cmake/AAFPackVersionInfo.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/AAFPack)

