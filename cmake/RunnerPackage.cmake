# `cmake --install` of the runner: its headers, its libraries, a package
# configuration and the CTest discovery module, so that another project
# writes
#
#   find_package(runner CONFIG REQUIRED)
#   target_link_libraries(my_tests PRIVATE runner::main)
#   runner_discover_tests(my_tests)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(runner_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/runner")

# Only the headers a test author includes (runner/include/runner/); the
# library's own headers and the platform layer's stay with their sources.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/runner/include/runner" DESTINATION include
        FILES_MATCHING PATTERN "*.hpp")
install(TARGETS runner runner_main platform EXPORT runnerTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" INCLUDES DESTINATION include)
install(EXPORT runnerTargets NAMESPACE runner:: DESTINATION "${runner_config_dir}")

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/runnerConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/runnerConfig.cmake"
                              INSTALL_DESTINATION "${runner_config_dir}")
install(FILES "${PROJECT_BINARY_DIR}/runnerConfig.cmake"
              "${PROJECT_SOURCE_DIR}/cmake/RunnerDiscoverTests.cmake"
        DESTINATION "${runner_config_dir}")
