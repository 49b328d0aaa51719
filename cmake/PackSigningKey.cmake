# The artist-pack signature key is a setting of the build, never a literal in a source file.
# Whoever signs packs must use the same value. It reaches exactly one generated source file
# and is never printed.
set(SONVIRA_PACK_SIGNING_KEY "SONVIRA-PACKSIG-V1:SONVIRA-AUDIO-WORKS:7f3a9c2e5b81d046"
    CACHE STRING "Key of the artist-pack HMAC-SHA256 signature: scheme tag, company tag and 16 hex digits joined by colons (55 ASCII characters)")
mark_as_advanced(SONVIRA_PACK_SIGNING_KEY)

string(LENGTH "${SONVIRA_PACK_SIGNING_KEY}" _sonvira_key_length)
if(NOT _sonvira_key_length EQUAL 55
   OR NOT SONVIRA_PACK_SIGNING_KEY MATCHES "^[!-9;-~]+:[!-9;-~]+:[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "SONVIRA_PACK_SIGNING_KEY must be 55 ASCII characters: a scheme tag, a company tag and 16 hexadecimal digits joined by colons (the value is not shown here)")
endif()
unset(_sonvira_key_length)

# Escape for a C string literal.
string(REPLACE "\\" "\\\\" SONVIRA_PACK_SIGNING_KEY_ESCAPED "${SONVIRA_PACK_SIGNING_KEY}")
string(REPLACE "\"" "\\\"" SONVIRA_PACK_SIGNING_KEY_ESCAPED "${SONVIRA_PACK_SIGNING_KEY_ESCAPED}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackSigningKey.cpp.in
               ${CMAKE_BINARY_DIR}/generated/PackSigningKey.cpp @ONLY)
unset(SONVIRA_PACK_SIGNING_KEY_ESCAPED)
