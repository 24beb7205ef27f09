# sim_tests: besides the simulator's classes in-process, the built
# starvane-sim run as a separate process.
target_compile_definitions(sim_tests PRIVATE STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(sim_tests starvane-sim)
