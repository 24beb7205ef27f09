# link_tests: tcsetattr is wrapped (AdapterSpeedLimit.cpp) so that a test can
# play an adapter that cannot do a line speed; the receiver simulator runs as
# the receiver of the unplug test.
target_link_options(link_tests PRIVATE -Wl,--wrap=tcsetattr)
target_compile_definitions(link_tests PRIVATE STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(link_tests starvane-sim)
