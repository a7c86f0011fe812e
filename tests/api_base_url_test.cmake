# Run with `cmake -P`: the configure-time check of API_BASE_URL against a table of values.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/ApiBaseUrl.cmake")

set(accepted
  ""
  "https://cdn.example"
  "HTTPS://cdn.example:8443/game/"
  "http://127.0.0.1:8787"
  "http://127.255.10.1/base"
  "http://localhost"
  "HTTP://LocalHost:80/api?x=1"
  "http://[::1]:8080"
  "http://127.0.0.1#top")
set(refused
  "http://cdn.example"
  "HTTP://CDN.EXAMPLE"
  " http://cdn.example"
  "http://10.0.0.1:8787"
  "http://127.0.0.256"
  "http://127.0.0.1.evil.example"
  "http://localhost.evil.example"
  "http://localhost@evil.example"
  "http://127.0.0.1:80@evil.example"
  "http://127.0.0.1\\@evil.example"
  "http://evil.example#@127.0.0.1"
  "http://[::2]"
  "http:evil.example"
  "http:/127.0.0.1")

set(failures "")
foreach(url IN LISTS accepted)
  quillmere_api_base_url_problem("${url}" problem)
  if(problem)
    string(APPEND failures "\n  refused but should be accepted: \"${url}\" (${problem})")
  endif()
endforeach()
foreach(url IN LISTS refused)
  quillmere_api_base_url_problem("${url}" problem)
  if(NOT problem MATCHES "plain http to another machine")
    string(APPEND failures "\n  accepted but should be refused: \"${url}\"")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "API_BASE_URL check:${failures}")
endif()
