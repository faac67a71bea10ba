# Resources: one resource script (UTF-8) is the source of truth on both targets.
#
#   ms_add_resources(NAME RC <script.rc> SYMBOL <c++ name> [INCLUDE_DIRS dirs...] [DEPENDS files...])
#
# makes the object library NAME that a program links to have the script's resources:
#   win32   the script compiled by windres (code page 65001) into a real resource section;
#   native  the same windres run to a .res, turned into C++ data that registers itself with the
#           Win32 layer, whose FindResourceA and dialog manager then read the very same bytes.
# NAME_data is an object library with the script's data as the C++ image SYMBOL
# (Platform/ResourceImage.h) on both targets, so a test can compare the program's resources with
# it (natively NAME already holds it and NAME_data is empty).
find_program(MS_WINDRES NAMES i686-w64-mingw32-windres windres REQUIRED)

function(ms_add_resources name)
  cmake_parse_arguments(arg "" "RC;SYMBOL" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(rc ${arg_RC} ABSOLUTE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  get_filename_component(rc_name ${rc} NAME)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/resources)
  set(res ${out_dir}/${name}.res)
  set(includes -I ${rc_dir} -I ${PROJECT_SOURCE_DIR})
  foreach(dir ${arg_INCLUDE_DIRS})
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${MS_WINDRES} --codepage=65001 ${includes} -O res -i ${rc} -o ${res}
    DEPENDS ${rc} ${arg_DEPENDS}
    COMMENT "Resources ${rc_name}"
    VERBATIM)
  set(cpp ${out_dir}/${name}.cpp)
  if(WIN32)
    set(register)
  else()
    set(register --register)
  endif()
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/res_to_cpp.py ${res} ${cpp}
            ${arg_SYMBOL} ${rc_name} ${register}
    DEPENDS ${res} ${PROJECT_SOURCE_DIR}/cmake/res_to_cpp.py
    COMMENT "Resource data ${name}.cpp"
    VERBATIM)
  if(WIN32)
    enable_language(RC)
    add_library(${name} OBJECT ${rc})
    target_include_directories(${name} PRIVATE ${rc_dir} ${PROJECT_SOURCE_DIR} ${arg_INCLUDE_DIRS})
    # The script's code page, or windres reads its UTF-8 texts as another code page.
    set_source_files_properties(${rc} PROPERTIES COMPILE_FLAGS --codepage=65001
                                OBJECT_DEPENDS "${arg_DEPENDS}")
    add_library(${name}_data OBJECT ${cpp})
    target_include_directories(${name}_data PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    add_library(${name} OBJECT ${cpp})
    target_link_libraries(${name} PUBLIC ms_platform)
    add_library(${name}_data INTERFACE)
  endif()
endfunction()
