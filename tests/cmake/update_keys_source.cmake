# Runs the configure step's key reader alone: cmake -DKEYS=FILE -DOUTPUT=FILE -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/skiff.cmake)
skiff_update_keys_source("${KEYS}" "${OUTPUT}")
