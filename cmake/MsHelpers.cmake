# Helpers shared by the CMakeLists of the project.

# Sources of one folder, picked up as they are added (each module owns its folder, so adding a
# file never touches a shared list).
function(ms_glob_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Generates a header of CP932 byte-string constants from a UTF-8 text table (*.texts), so that
# the texts are the same bytes with every compiler. Table lines: NAME = text ('#' starts a comment
# line; C escapes \n \t \\ \" are honoured in the text; '@namespace A::B' sets the namespace,
# by default the table's base name). The header is "Texts/<basename>.h", with
#   inline constexpr char NAME[] = "...";
function(ms_cp932_texts target table namespace)
  get_filename_component(base ${table} NAME_WE)
  get_filename_component(abs ${table} ABSOLUTE)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/Texts)
  set(out ${out_dir}/${base}.h)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/cp932_texts.py ${abs} ${out} ${namespace}
    DEPENDS ${abs} ${PROJECT_SOURCE_DIR}/cmake/cp932_texts.py
    COMMENT "CP932 texts ${base}.h"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# All *.texts tables of the given folders, generated into headers that <target> can include.
function(ms_texts_of_folders target)
  foreach(dir ${ARGN})
    file(GLOB tables CONFIGURE_DEPENDS ${dir}/*.texts)
    foreach(table ${tables})
      get_filename_component(base ${table} NAME_WE)
      ms_cp932_texts(${target} ${table} ${base})
    endforeach()
  endforeach()
endfunction()

# A library of the given sources, with the *.texts tables of the given folders; an interface
# library while there are no sources yet.
function(ms_add_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;FOLDERS;LINK" ${ARGN})
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${arg_LINK})
    ms_texts_of_folders(${name} ${arg_FOLDERS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${arg_LINK})
  endif()
endfunction()

# A library of all sources of the given folders.
function(ms_library name)
  cmake_parse_arguments(arg "" "" "FOLDERS;LINK" ${ARGN})
  ms_glob_sources(sources ${arg_FOLDERS})
  ms_add_library(${name} SOURCES ${sources} FOLDERS ${arg_FOLDERS} LINK ${arg_LINK})
endfunction()

# A program: Main.cpp of the folders is its entry point and becomes the executable <name> (once it
# exists); every other source of the folders is the program's library, which tests link too.
function(ms_program name)
  cmake_parse_arguments(arg "" "LIBRARY" "FOLDERS;LINK" ${ARGN})
  ms_glob_sources(sources ${arg_FOLDERS})
  set(entry ${sources})
  list(FILTER entry INCLUDE REGEX "/Main\\.cpp$")
  list(REMOVE_ITEM sources ${entry})
  ms_add_library(${arg_LIBRARY} SOURCES ${sources} FOLDERS ${arg_FOLDERS} LINK ${arg_LINK})
  if(entry)
    add_executable(${name} ${entry})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARY})
    if(WIN32 AND CMAKE_OBJCOPY)
      # The program goes out without its debug information, which Wine would load into memory
      # with the image (its sections lie inside it); the information stays beside it in
      # NAME.exe.debug, linked by name for debuggers.
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> $<TARGET_FILE:${name}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${name}>.debug
                $<TARGET_FILE:${name}>
        VERBATIM)
    endif()
  endif()
endfunction()

include(MsResources)
