// The engine's download address, set at build time (see ENGINE_DOWNLOAD_PAGE in CMakeLists.txt).
#include "plugin/engine_api.h"

#ifndef ENGINE_DOWNLOAD_PAGE
#error "ENGINE_DOWNLOAD_PAGE must be defined by the build"
#endif

const char EngineDownloadPage[] = ENGINE_DOWNLOAD_PAGE;
