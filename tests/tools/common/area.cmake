# The tests of this folder: the tools' option table in-process.
target_link_libraries(${area_target} PRIVATE starvane_tool_options)
