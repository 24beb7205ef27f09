# The tests of this folder: the hub's pieces in-process (linked by
# tools/hub/CMakeLists.txt), and the built starvane-hub run against a caster
# and a receiver written here, and against the built starvane-sim.
target_compile_definitions(${area_target} PRIVATE STARVANE_HUB_TOOL="$<TARGET_FILE:starvane-hub>"
                                              STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(${area_target} starvane-hub starvane-sim)
