# app_tests: the process entry too, so the whole run from start to exit can be
# tested.
target_sources(${area_target} PRIVATE ${CMAKE_SOURCE_DIR}/app/WinMain.cpp)
