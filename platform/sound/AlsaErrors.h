#pragma once
// The ALSA library writes its own errors to standard error; our callers'
// results say what went wrong instead, so the sound areas silence it before
// opening anything. Only for files built with NUV_HAVE_ALSA.
#include <alsa/asoundlib.h>

namespace plat {

inline void IgnoreAlsaLibraryError(const char*, int, const char*, int, const char*, ...) {}

inline void SilenceAlsaLibraryErrors() { (void)snd_lib_error_set_handler(IgnoreAlsaLibraryError); }

}  // namespace plat
