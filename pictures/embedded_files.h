// The embedded PCX files, pictures 1..13 in table order. The table is
// generated at build time from pictures/picture01.pcx ... picture13.pcx.
#pragma once

#include "pictures/pictures.h"

extern const EmbeddedFile kEmbeddedPictures[kPictureCount];
