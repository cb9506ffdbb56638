# Writes the manual page of a program from its own --help, so that the page can never tell
# another usage than the program it ships with. Run with cmake -P and:
#   PROGRAM    the built program to ask
#   NAME       its installed name
#   SUMMARY    the one line of the page's NAME section
#   SEE_ALSO   the other program's name
#   VERSION    the package version
#   BUILT_IN   the folder the program was built in, as --help names it
#   INSTALLED  the folder it is installed in, named by the page instead
#   OUTPUT     the page, compressed as Debian keeps manual pages (gzip -9n)
foreach(variable PROGRAM NAME SUMMARY SEE_ALSO VERSION BUILT_IN INSTALLED OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "manual-page.cmake: ${variable} is not given")
  endif()
endforeach()

# An empty environment: the data folder is told as the XDG rule, not this builder's home.
execute_process(COMMAND env -i ${PROGRAM} --help
                OUTPUT_VARIABLE usage RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR usage STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help ended with ${code} and printed: ${usage}")
endif()
file(REAL_PATH "${BUILT_IN}" built_in)
string(REPLACE "${built_in}" "${INSTALLED}" usage "${usage}")

# roff: a backslash is escaped, a hyphen is a minus sign (the switches are typed as such), and a
# line starting with a dot or quote would be read as a request.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
string(REGEX REPLACE "\n+$" "" usage "${usage}")

string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH SYNOPSIS
.B ${NAME}
[\\fIswitches\\fR]
.SH DESCRIPTION
The text below is the program's own usage, as printed by
.BR \"${NAME} \\-\\-help\" .
.PP
.nf
${usage}
.fi
.SH SEE ALSO
.BR ${SEE_ALSO} (1)
")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -n -9 -f "${plain}" COMMAND_ERROR_IS_FATAL ANY)
