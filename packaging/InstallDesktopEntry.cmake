# Runs at install time, when the final place of the program is known (it
# follows "cmake --install --prefix" and the Debian package's /usr), and writes
# the desktop entry with the program's full path. The path is quoted exactly as
# DesktopExecArgument() in src/platform/DesktopEntry.cpp quotes it, so that the
# running program can recognise the installed entry as its own.
#
# Expects VELMORA_DESKTOP_TEMPLATE, VELMORA_DESKTOP_OUTPUT and VELMORA_BINDIR.

# An Exec argument: quoted when it holds a reserved character, with '"', '`',
# '$' and '\' escaped inside the quotes and every '%' doubled.
function(velmora_exec_argument argument out)
  set(reserved " \t\n\"'\\><~|&;$*?#()`")
  string(LENGTH "${reserved}" count)
  math(EXPR last "${count} - 1")
  set(quote FALSE)
  if(argument STREQUAL "")
    set(quote TRUE)
  endif()
  foreach(i RANGE ${last})
    string(SUBSTRING "${reserved}" ${i} 1 c)
    string(FIND "${argument}" "${c}" at)
    if(at GREATER_EQUAL 0)
      set(quote TRUE)
    endif()
  endforeach()
  set(value "${argument}")
  if(quote)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A value as written in the file: '\' doubled, line breaks and tabs escaped.
function(velmora_string_value text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${VELMORA_BINDIR}")
  set(program "${VELMORA_BINDIR}/velmora")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${VELMORA_BINDIR}/velmora")
endif()
velmora_exec_argument("${program}" exec)
velmora_string_value("${exec}" VELMORA_EXEC)
velmora_string_value("${program}" VELMORA_TRYEXEC)
configure_file("${VELMORA_DESKTOP_TEMPLATE}" "${VELMORA_DESKTOP_OUTPUT}" @ONLY)
