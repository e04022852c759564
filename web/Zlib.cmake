# zlib for the wasm tree, built from its sources with emcc: Debian's source
# package (make wasm runs `apt-get source zlib` into the build tree) or the folder
# that ZLIB_SOURCE_DIR names. The target takes the name find_package gives.
set(ZLIB_SOURCE_DIR "" CACHE PATH "zlib's source folder (the one holding inflate.c)")
if(NOT ZLIB_SOURCE_DIR OR NOT EXISTS "${ZLIB_SOURCE_DIR}/inflate.c")
  message(FATAL_ERROR "No zlib sources for the wasm tree: set ZLIB_SOURCE_DIR to zlib's source folder "
                      "(the one holding inflate.c); make wasm fetches Debian's with `apt-get source zlib`, "
                      "which needs the deb-src line that scripts/install-deps adds")
endif()
set(zlib_sources)
foreach(name IN ITEMS adler32 crc32 inffast inflate inftrees uncompr zutil)
  list(APPEND zlib_sources "${ZLIB_SOURCE_DIR}/${name}.c")
endforeach()
add_library(vesmark_zlib STATIC ${zlib_sources})
target_include_directories(vesmark_zlib SYSTEM PUBLIC "${ZLIB_SOURCE_DIR}")
# Its own code, not ours: no warnings of it.
target_compile_options(vesmark_zlib PRIVATE -w)
target_compile_definitions(vesmark_zlib PRIVATE HAVE_UNISTD_H)
add_library(ZLIB::ZLIB ALIAS vesmark_zlib)
