# The tests of this folder: tcsetattr is wrapped (AdapterSpeedLimit.cpp) so that a test can
# play an adapter that cannot do a line speed; the receiver simulator runs as
# the receiver of the unplug test.
target_link_options(${area_target} PRIVATE -Wl,--wrap=tcsetattr)
target_compile_definitions(${area_target} PRIVATE STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(${area_target} starvane-sim)
