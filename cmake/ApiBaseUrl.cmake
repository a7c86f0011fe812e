# Game files are trusted only as far as the channel they came over, so a build that would fetch them over
# plain http from another machine is refused before it is made. Plain http stays open for a server on this
# machine (the reference server, the tests). An empty value builds a launcher without a backend.
function(quillmere_api_base_url_problem url out_var)
  string(STRIP "${url}" url)
  string(TOLOWER "${url}" lowered)
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  set(loopback_host "(localhost|127\\.${octet}\\.${octet}\\.${octet}|\\[::1\\])")
  set(problem "")
  # The whole authority must be the loopback host and a port: no user part that could hide another host.
  if(lowered MATCHES "^http:" AND NOT lowered MATCHES "^http://${loopback_host}(:[0-9]*)?([/?#].*)?$")
    string(CONCAT problem "API_BASE_URL \"${url}\" is plain http to another machine; a real content server "
                          "must be reached over https (plain http is only for 127.0.0.0/8, localhost and [::1])")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()
