# The tests of this folder: the campaign tool's statistics, start commands and command line
# in-process, and the built starvane-ttff run against the built starvane-sim
# (on its virtual port, or through starvane-hub's TCP output).
set(TTFF_DIR ${CMAKE_SOURCE_DIR}/tools/ttff)
target_sources(${area_target} PRIVATE ${TTFF_DIR}/Stats.cpp ${TTFF_DIR}/StartCommand.cpp
                                  ${TTFF_DIR}/TtffOptions.cpp ${TTFF_DIR}/TtffText.cpp)
target_include_directories(${area_target} PRIVATE ${TTFF_DIR})
target_link_libraries(${area_target} PRIVATE starvane_tool_options starvane_tool_text)
target_compile_definitions(${area_target} PRIVATE STARVANE_TTFF_TOOL="$<TARGET_FILE:starvane-ttff>"
                                              STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>"
                                              STARVANE_HUB_TOOL="$<TARGET_FILE:starvane-hub>")
add_dependencies(${area_target} starvane-ttff starvane-sim starvane-hub)
