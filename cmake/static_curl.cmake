# Defines the target vesk_curl: libcurl with OpenSSL, as the client links it.
#
# Start-up time: libcurl's shared library brings in LDAP, SASL, Kerberos,
# RTMP, SSH and GnuTLS libraries, and the dynamic loader maps and relocates
# every one of them on every run, some 10 ms of a command that is otherwise
# over in 15. The client speaks only HTTP and HTTPS. So when the system has
# the static archives of libcurl and OpenSSL, those are linked instead; the
# back ends that are never used get failing stand-ins
# (src/static_curl/unused_backends.cpp) and libcurl's other dependencies stay
# shared. A small program must link and run against the result, or the
# shared libcurl is used as before.

option(VESK_STATIC_CURL "Link libcurl and OpenSSL from their static archives when the system has them" ON)

add_library(vesk_curl INTERFACE)

set(VESK_CURL_STUBBED rtmp ssh2 gssapi_krb5 ldap lber)
set(VESK_CURL_STUBS ${CMAKE_SOURCE_DIR}/src/static_curl/unused_backends.cpp)

# Sets OUT to what follows libcurl's archive on the link line: OpenSSL's
# archives and the shared libraries libcurl needs; empty when one is missing.
function(vesk_static_curl_libraries out)
  find_library(VESK_CURL_ARCHIVE NAMES libcurl.a)
  find_library(VESK_SSL_ARCHIVE NAMES libssl.a)
  find_library(VESK_CRYPTO_ARCHIVE NAMES libcrypto.a)
  pkg_check_modules(VESK_CURL_PC QUIET libcurl)
  if(NOT VESK_CURL_ARCHIVE OR NOT VESK_SSL_ARCHIVE OR NOT VESK_CRYPTO_ARCHIVE OR NOT VESK_CURL_PC_FOUND)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(libdir ${VESK_CURL_ARCHIVE} DIRECTORY)
  set(libs ${VESK_SSL_ARCHIVE} ${VESK_CRYPTO_ARCHIVE})
  set(seen curl ssl crypto ${VESK_CURL_STUBBED})
  foreach(name IN LISTS VESK_CURL_PC_STATIC_LIBRARIES)
    if(name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    # These stay shared: found by the development link, or else by the
    # versioned name, which is all a system without the -dev package has.
    find_library(VESK_CURL_DEP_${name} NAMES lib${name}.so)
    set(found ${VESK_CURL_DEP_${name}})
    if(NOT found)
      file(GLOB candidates ${libdir}/lib${name}.so.*)
      list(SORT candidates)
      list(POP_FRONT candidates found)
    endif()
    if(NOT found)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND libs ${found})
  endforeach()
  set(${out} ${libs} Threads::Threads ${CMAKE_DL_LIBS} PARENT_SCOPE)
endfunction()

set(VESK_CURL_IS_STATIC OFF)
if(VESK_STATIC_CURL)
  find_package(Threads REQUIRED)
  vesk_static_curl_libraries(static_libs)
  if(static_libs)
    try_run(probe_ran probe_built ${CMAKE_BINARY_DIR}/static-curl-probe
            SOURCES ${CMAKE_SOURCE_DIR}/cmake/static_curl_probe.cpp ${VESK_CURL_STUBS}
            CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CURL_INCLUDE_DIRS}"
            LINK_LIBRARIES ${VESK_CURL_ARCHIVE} ${static_libs}
            COMPILE_OUTPUT_VARIABLE probe_output)
    if(probe_built AND probe_ran EQUAL 0)
      set(VESK_CURL_IS_STATIC ON)
    else()
      file(WRITE ${CMAKE_BINARY_DIR}/static-curl-probe.log "${probe_output}")
      message(STATUS "vesk: the static libcurl did not link or run (see static-curl-probe.log); using the shared one")
    endif()
  endif()
endif()

if(VESK_CURL_IS_STATIC)
  message(STATUS "vesk: libcurl and OpenSSL linked from their static archives")
  # The stand-ins follow libcurl's archive on the link line, which is where
  # the linker looks for what the archive leaves undefined.
  add_library(vesk_curl_stubs STATIC ${VESK_CURL_STUBS})
  target_include_directories(vesk_curl INTERFACE ${CURL_INCLUDE_DIRS})
  target_link_libraries(vesk_curl INTERFACE ${VESK_CURL_ARCHIVE} vesk_curl_stubs ${static_libs})
else()
  target_link_libraries(vesk_curl INTERFACE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
endif()
