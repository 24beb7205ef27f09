# The tests of this folder: besides the simulator's classes in-process, the built
# starvane-sim run as a separate process.
target_compile_definitions(${area_target} PRIVATE STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(${area_target} starvane-sim)
