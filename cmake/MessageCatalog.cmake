# Builds one gettext catalogue (.mo) from a Qt translation (.ts) and a
# gettext one (.po), for programs that read .mo files rather than Qt's .qm:
#
#   cmake -DLCONVERT=... -DMSGCAT=... -DMSGFMT=... -DTS=x.ts -DPO=y.po -DMO=z.mo
#         -P cmake/MessageCatalog.cmake
#
# The .ts's contexts become msgctxt: lconvert writes them as "context|"
# (Qt's own context-and-comment form), which is put back to "context".
# The header is the .po's.
foreach(variable LCONVERT MSGCAT MSGFMT TS PO MO)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "MessageCatalog.cmake: ${variable} is not set")
    endif()
endforeach()

set(from_ts "${MO}.ts.po")
set(merged "${MO}.po")
execute_process(COMMAND "${LCONVERT}" -i "${TS}" -o "${from_ts}" COMMAND_ERROR_IS_FATAL ANY)
file(READ "${from_ts}" text)
string(REGEX REPLACE "msgctxt \"([^\"|]*)\\|\"" "msgctxt \"\\1\"" text "${text}")
string(REPLACE "\"X-Qt-Contexts: true\\n\"\n" "" text "${text}")
if(text MATCHES "msgctxt \"[^\"]*\\|")
    # A disambiguating comment in the .ts: no gettext context says the same.
    message(FATAL_ERROR "${TS}: a message with a comment cannot become a gettext context")
endif()
file(WRITE "${from_ts}" "${text}")

execute_process(COMMAND "${MSGCAT}" --use-first -o "${merged}" "${PO}" "${from_ts}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${MSGFMT}" --check-format --check-header -o "${MO}" "${merged}"
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${from_ts}" "${merged}")
