# Resources compiled into programs and libraries.

# nuv_add_string_table(<target> <file>)
#
# Compiles the resource script <file> (relative to the calling folder) into
# <target>: its string table, and the bitmaps and icons it lists (see
# platform/resources/ResourceScript.h for the format). The table registers
# itself when the program starts or the shared library is loaded; lookups go
# through platform/resources/ResourceTable.h. A mistake in the script stops
# the build with "<file>:<line>: error: ...".
#
# The target may be a program, a shared or module library, or a static
# library: for the latter every user is made to pull the table in, since the
# linker would otherwise drop it as unreferenced.
function(nuv_add_string_table target file)
  get_filename_component(script ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(script_name ${script} NAME)
  string(MAKE_C_IDENTIFIER "nuv_resources_${target}_${script_name}" anchor)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/nuv_resources)
  set(out ${out_dir}/${target}_${script_name}.cpp)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out}
    COMMAND nuv_resource_compiler ${script} ${out} "${target}/${script_name}" ${anchor} ${out}.d
    DEPENDS ${script} nuv_resource_compiler
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script_name} for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # Each generated table names its data alike (kData0, kEntries...) in its
  # own anonymous namespace: it compiles alone, outside any unity batch.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} PUBLIC plat)
    target_link_options(${target} INTERFACE "LINKER:--undefined=${anchor}")
  else()
    target_link_libraries(${target} PRIVATE plat)
  endif()
endfunction()
