# Writes a C++ source that holds one file as text, for a program that must
# carry it (the monitor's page, its style, its script), so that the file
# can be kept and edited as a file of its own:
#
#   cmake -DINPUT=page.html -DOUTPUT=page_html.cpp -DHEADER=dir/its.h
#         -DNAMESPACE=seq::x -DNAME=html -P embed_file.cmake
#
# NAME becomes `const std::string_view NAME` in NAMESPACE, declared (extern)
# by HEADER. The bytes are written as numbers, so that no byte of the file
# can end a literal early.
foreach(required INPUT OUTPUT HEADER NAMESPACE NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_file.cmake: ${required} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
get_filename_component(file_name "${INPUT}" NAME)

set(source "// Written by cmake/embed_file.cmake from ${file_name}: edit that file.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nnamespace {\n\n")
string(APPEND source "const unsigned char bytes[${size} + 1] = {\n    ${bytes}0x00};\n\n}  // namespace\n\n")
string(APPEND source "const std::string_view ${NAME}(reinterpret_cast<const char*>(bytes), ${size});\n\n")
string(APPEND source "}  // namespace ${NAMESPACE}\n")

# Rewritten only when it changes, so that nothing is rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
