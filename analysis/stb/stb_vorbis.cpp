// stb_vorbis's implementation, compiled once for the Windows build's Ogg
// decoder (ogg_decoder_stb.cpp). Only the pull interface over files and
// memory is used.
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>
