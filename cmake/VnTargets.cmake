# Shared compile settings for every target of the project.
#
# Every narrow string literal in our sources is compiled to CP932 bytes, because engine text is
# Shift_JIS at run time (messages, method aliases, setting defaults). Text for GTK, fontconfig or
# file names is converted at that boundary by the helpers in platform/util/QelCp932.h.
#
# clang knows no execution character set but UTF-8, so the fuzz build (clang, for libFuzzer) keeps
# its Japanese literals in UTF-8: good enough to find crashes, not for comparing text.
function(vn_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-fexec-charset=CP932>
    -ffp-contract=off -Wall -Wextra -Wno-unused-parameter)
  if(ENGINE_FUZZ)
    target_compile_options(${target} PRIVATE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ENGINE_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A static library of all sources below DIR, leaving out the folders named in EXCLUDE.
function(vn_add_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${dir}/${ex}/")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    # A subsystem whose code has not landed yet still links as an (empty) static library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  vn_target_defaults(${name})
endfunction()

# A back-end module: a shared library opened at run time (platform/app/QelBackEndModule.h), built
# beside the executable as NAME.so. Its sources see the project's headers but link none of its
# libraries: the platform functions it calls are resolved against the executable that opens it,
# which exports them (vn_module_host). Test binaries find their copy beside themselves.
function(vn_add_module name)
  add_library(${name} MODULE ${ARGN})
  vn_target_defaults(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  set_property(GLOBAL APPEND PROPERTY VN_MODULES ${name})
  if(ENGINE_TESTS)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/tests
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/tests/)
  endif()
endfunction()

# An executable that opens the back-end modules: it exports its symbols to them and builds them
# with itself, so building the program alone (scripts/play) also builds its modules.
function(vn_module_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  get_property(modules GLOBAL PROPERTY VN_MODULES)
  if(modules)
    add_dependencies(${target} ${modules})
  endif()
endfunction()
