# The tests of this folder: the tools' shared code in-process (the option
# table, the UTF-8 encoder, the pseudo-terminal and its registration, the
# log replay's pacing and the stop signals).
target_link_libraries(${area_target} PRIVATE starvane_tool_options starvane_tool_text
                                             starvane_tool_posix)
