# find_package(drav): the imported target drav::drav (libdrav and include/drav/drav.h).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(ZLIB)
include(${CMAKE_CURRENT_LIST_DIR}/dravTargets.cmake)
