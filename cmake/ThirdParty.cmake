# Libraries from Debian's packages (fmt, CLI11, nlohmann-json) serve both
# toolchains, as headers. The cross build must not see the host's /usr/include
# as a whole, so it gets a directory that holds only these three libraries.
set(VK_HOST_INCLUDE /usr/include)
set(VK_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${VK_THIRD_PARTY_INCLUDE})
foreach(lib fmt CLI nlohmann)
  if(NOT EXISTS ${VK_HOST_INCLUDE}/${lib})
    message(FATAL_ERROR "${VK_HOST_INCLUDE}/${lib} is missing: run scripts/setup-deps")
  endif()
  file(CREATE_LINK ${VK_HOST_INCLUDE}/${lib} ${VK_THIRD_PARTY_INCLUDE}/${lib} SYMBOLIC)
endforeach()

add_library(vk_third_party INTERFACE)
target_include_directories(vk_third_party SYSTEM INTERFACE ${VK_THIRD_PARTY_INCLUDE})
if(WIN32)
  # No cross-built fmt library: each file that formats text compiles it.
  target_compile_definitions(vk_third_party INTERFACE FMT_HEADER_ONLY=1)
else()
  # The host's compiled fmt, so that its formatting code is compiled once,
  # not again in every file that includes it.
  find_package(fmt REQUIRED)
  target_link_libraries(vk_third_party INTERFACE fmt::fmt)
endif()
