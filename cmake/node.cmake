# Node.js for the command-table generator and the page's build and tests. Where the machine's own Node.js
# is older than 20, scripts/setup puts a pinned one in build-node/: that one is found first, and the
# commands that run npm get its folder first on their PATH, so the tools npm starts run on it too.
find_program(NODE node HINTS ${PROJECT_SOURCE_DIR}/build-node/bin REQUIRED)
find_program(NPM npm REQUIRED)
get_filename_component(NODE_DIR ${NODE} DIRECTORY)
# Prefix of a command that runs npm with that Node.js first on PATH.
set(CON_NODE ${CMAKE_COMMAND} -E env --modify PATH=path_list_prepend:${NODE_DIR} --)
