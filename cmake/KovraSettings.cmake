# Deployment settings. Development builds default to the local backend.
set(KOVRA_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING
    "Origin of the hosted backend (defaults to the local backend)")
set(KOVRA_BACKEND_ANON_KEY "" CACHE STRING
    "Public anonymous key of the backend project (the local backend prints its own)")
set(KOVRA_ERROR_REPORT_URL "" CACHE STRING
    "Where error reports go; empty sends none")
set(KOVRA_COMPANION_SITE_ADDRESS "http://127.0.0.1:54380" CACHE STRING "Web companion site")
set(KOVRA_UPDATE_ENDPOINT "${KOVRA_COMPANION_SITE_ADDRESS}/updates/kovra-desktop/latest.json"
    CACHE STRING "Update manifest address")
set(KOVRA_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 minisign public key that update archives must verify against")

# Only a development build lets the environment variables KOVRA_BACKEND_URL,
# KOVRA_BACKEND_ANON_KEY and KOVRA_ERROR_REPORT_URL replace those settings at
# run time (scripts/run and scripts/test turn it on). Off, the build talks only
# to what it was built with.
option(KOVRA_DEVELOPMENT_BUILD
       "Let environment variables replace the backend and error-report settings" OFF)
# For configure_file: C++ spells the flag as a bool literal.
if(KOVRA_DEVELOPMENT_BUILD)
  set(KOVRA_DEVELOPMENT_BUILD_VALUE true)
else()
  set(KOVRA_DEVELOPMENT_BUILD_VALUE false)
endif()
