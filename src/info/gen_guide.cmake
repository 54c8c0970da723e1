# Turns the user guide (guide.txt, one row of the viewer's text table per line) into a
# C++ source holding the table, and stops the build when the text does not fit it.
#
#   cmake -DGUIDE_IN=guide.txt -DGUIDE_OUT=guide_text.cpp -P gen_guide.cmake
#
# guide.txt is plain ASCII: printable characters and blanks, no tabs, one row per line.
# A byte outside that range is written as \xHH (two hex digits), which counts as one
# character of its row; the guide uses it for the code page 437 arrows of the increment
# prompt. \x00 and \x03 are refused: a NUL would end the line early and byte 3 is the end
# marker, which this script adds as the last row itself.
#
# The viewer reads the table as one byte stream in which every NUL ends a line, so the
# line count it shows depends on the exact widths: every row must hold exactly 80
# characters (trailing blanks included), except exactly one row of 79, which gives the
# viewer one empty line more.

cmake_minimum_required(VERSION 3.20)

set(kRows 404)
set(kWidth 80)

if(NOT GUIDE_IN OR NOT GUIDE_OUT)
  message(FATAL_ERROR "gen_guide.cmake: GUIDE_IN and GUIDE_OUT must be given")
endif()

file(READ "${GUIDE_IN}" content)

if(content MATCHES "\r")
  message(FATAL_ERROR "${GUIDE_IN}: carriage returns found; store the guide with LF line ends")
endif()
if(NOT content MATCHES "\n$")
  message(FATAL_ERROR "${GUIDE_IN}: the last row must end with a line feed")
endif()

set(rows_cpp "")
set(row_no 0)
set(short_rows "")
set(rest "${content}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" nl)
  string(SUBSTRING "${rest}" 0 ${nl} line)
  math(EXPR after "${nl} + 1")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  math(EXPR row_no "${row_no} + 1")

  # Only printable ASCII and blanks may stand in the file itself.
  string(REGEX MATCH "[^ -~]" bad "${line}")
  if(NOT bad STREQUAL "")
    message(FATAL_ERROR "${GUIDE_IN}:${row_no}: a tab, control or non-ASCII byte; write it as \\xHH")
  endif()
  if(line MATCHES "\\\\x0[03]")
    message(FATAL_ERROR "${GUIDE_IN}:${row_no}: \\x00 and \\x03 cannot stand in the text")
  endif()

  # The row's width as the viewer sees it: every escape is one character.
  string(REGEX REPLACE "\\\\x[0-9A-Fa-f][0-9A-Fa-f]" "#" decoded "${line}")
  string(LENGTH "${decoded}" width)
  if(width EQUAL 79)
    list(APPEND short_rows ${row_no})
  elseif(NOT width EQUAL ${kWidth})
    message(FATAL_ERROR "${GUIDE_IN}:${row_no}: ${width} characters; every row must have ${kWidth} (one row 79)")
  endif()

  # As a C++ string literal: backslashes and quotes escaped first, then each \xHH turned
  # into a three-digit octal escape, which (unlike \x) never swallows a following digit.
  string(REPLACE "\\" "\\\\" lit "${line}")
  string(REPLACE "\"" "\\\"" lit "${lit}")
  string(REGEX MATCHALL "\\\\\\\\x[0-9A-Fa-f][0-9A-Fa-f]" escapes "${lit}")
  list(REMOVE_DUPLICATES escapes)
  foreach(esc IN LISTS escapes)
    string(SUBSTRING "${esc}" 3 2 hex)
    math(EXPR v "0x${hex}")
    math(EXPR o1 "${v} / 64")
    math(EXPR o2 "(${v} / 8) % 8")
    math(EXPR o3 "${v} % 8")
    string(REPLACE "${esc}" "\\${o1}${o2}${o3}" lit "${lit}")
  endforeach()
  string(APPEND rows_cpp "    \"${lit}\",\n")
endwhile()

if(NOT row_no EQUAL ${kRows})
  message(FATAL_ERROR "${GUIDE_IN}: ${row_no} rows; the guide must have exactly ${kRows}")
endif()
list(LENGTH short_rows n_short)
if(NOT n_short EQUAL 1)
  message(FATAL_ERROR "${GUIDE_IN}: rows of 79 characters: [${short_rows}]; exactly one is needed")
endif()

set(out "// Generated from guide.txt by gen_guide.cmake; edit guide.txt instead.\n")
string(APPEND out "#include \"info/info_view.h\"\n\n")
string(APPEND out "namespace darock::info {\n\n")
string(APPEND out "const char text[kGuideRows][kGuideRowLen] = {\n")
string(APPEND out "${rows_cpp}")
string(APPEND out "    \"\\003\",  // the end marker\n")
string(APPEND out "};\n\n")
string(APPEND out "}  // namespace darock::info\n")

# Rewritten only when it changes, so an unchanged guide does not recompile anything.
set(old "")
if(EXISTS "${GUIDE_OUT}")
  file(READ "${GUIDE_OUT}" old)
endif()
if(NOT old STREQUAL out)
  file(WRITE "${GUIDE_OUT}" "${out}")
endif()
