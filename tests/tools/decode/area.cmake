# The tests of this folder: the decoder's received bytes and JSON text in-process, and the
# built starvane-decode run on inputs and on every receiver capture.
set(DECODE_DIR ${CMAKE_SOURCE_DIR}/tools/decode)
target_sources(${area_target} PRIVATE ${DECODE_DIR}/ReceivedBytes.cpp
                                    ${DECODE_DIR}/JsonOut.cpp)
target_include_directories(${area_target} PRIVATE ${DECODE_DIR})
target_compile_definitions(${area_target} PRIVATE STARVANE_DECODE_TOOL="$<TARGET_FILE:starvane-decode>"
                                              STARVANE_SIM_TOOL="$<TARGET_FILE:starvane-sim>")
add_dependencies(${area_target} starvane-sim)
add_dependencies(${area_target} starvane-decode)
