# The version comes from project() alone. The resources take it from a header
# made here, so the About box, the version information and the manifest all
# show the same number; the manifest is made from its template beside app.rc.
set(STARVANE_GENERATED_RES_DIR ${CMAKE_BINARY_DIR}/res-generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/starvane_version.h.in
               ${STARVANE_GENERATED_RES_DIR}/starvane_version.h @ONLY)
set(STARVANE_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
configure_file(${CMAKE_SOURCE_DIR}/res/app.manifest ${STARVANE_GENERATED_RES_DIR}/app.manifest @ONLY)
